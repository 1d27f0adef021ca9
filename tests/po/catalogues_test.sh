#!/usr/bin/env bash
# The message template is what scripts/update-pot.sh makes from the sources now (its date
# aside), and every catalogue translates every message of it: nothing untranslated, nothing
# fuzzy, nothing missing, and msgfmt --check finds no fault (a format that differs from its
# message's, a line feed lost at either end).
# Usage: catalogues_test.sh SOURCE_DIR
set -u
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"$source_dir/scripts/update-pot.sh" "$work/fresh.pot" || fail "xgettext failed"
undated() { grep -v '^"POT-Creation-Date:' "$1"; }
if ! diff -u <(undated "$source_dir/po/quillmark.pot") <(undated "$work/fresh.pot") >"$work/pot.diff"; then
  fail "po/quillmark.pot is not current; run 'make pot' and translate what it reports:"$'\n'"$(cat "$work/pot.diff")"
fi

catalogues=("$source_dir"/po/*.po)
[[ -e ${catalogues[0]} ]] || fail "no catalogue in po/"
for catalogue in "${catalogues[@]}"; do
  name=${catalogue##*/}
  msgcmp "$catalogue" "$work/fresh.pot" 2>"$work/cmp.err" || fail "$name lacks messages:"$'\n'"$(cat "$work/cmp.err")"
  statistics=$(LC_ALL=C msgfmt --check --statistics -o /dev/null "$catalogue" 2>&1) ||
    fail "msgfmt --check $name:"$'\n'"$statistics"
  [[ $statistics =~ ^[0-9]+\ translated\ messages?\.$ ]] || fail "$name is not complete: $statistics"
done
echo "catalogues: $failures failed"
[[ $failures == 0 ]]
