#!/usr/bin/env bash
# The message template is what scripts/update-pot.sh makes from the sources now (its date
# aside), and every catalogue translates every message of it: nothing untranslated, nothing
# fuzzy, nothing missing, and msgfmt --check finds no fault (a format that differs from its
# message's, a line feed lost at either end).
# Usage: catalogues_test.sh SOURCE_DIR
source "$(dirname "$0")/../support/harness.sh"
source_dir=$1

start_case template
"$source_dir/scripts/update-pot.sh" "$work/fresh.pot" || fail "xgettext failed"
undated() { grep -v '^"POT-Creation-Date:' "$1"; }
if ! diff -u <(undated "$source_dir/po/quillmark.pot") <(undated "$work/fresh.pot") >"$work/pot.diff"; then
  fail "po/quillmark.pot is not current; run 'make pot' and translate what it reports:"$'\n'"$(cat "$work/pot.diff")"
fi
end_case

catalogues=("$source_dir"/po/*.po)
[[ -e ${catalogues[0]} ]] || give_up "no catalogue in po/"
for catalogue in "${catalogues[@]}"; do
  name=${catalogue##*/}
  start_case "$name"
  msgcmp "$catalogue" "$work/fresh.pot" 2>"$work/cmp.err" || fail "lacks messages:"$'\n'"$(cat "$work/cmp.err")"
  statistics=$(LC_ALL=C msgfmt --check --statistics -o /dev/null "$catalogue" 2>&1) ||
    fail "msgfmt --check:"$'\n'"$statistics"
  [[ $statistics =~ ^[0-9]+\ translated\ messages?\.$ ]] || fail "not complete: $statistics"
  end_case
done
finish_cases
