#!/usr/bin/env bash
# The message template is what scripts/update-pot.sh makes from the sources now (its date
# aside), and every catalogue translates every message of it: nothing untranslated, nothing
# fuzzy, nothing missing, and msgfmt --check finds no fault (a format that differs from its
# message's, a line feed lost at either end). The same for the manual page's template and
# catalogues (po/man/), made by po4a from doc/quillmark.1.scd: a paragraph changed or added there
# and not yet translated fails here.
# Usage: catalogues_test.sh SOURCE_DIR
source "$(dirname "$0")/../support/harness.sh"
source_dir=$1

undated() { grep -v '^"POT-Creation-Date:' "$1"; }
# current TEMPLATE FRESH: the template is FRESH but for its date.
current() {
  diff -u <(undated "$source_dir/$1") <(undated "$2") >"$work/pot.diff" ||
    fail "$1 is not current; run 'make pot' and translate what it reports:"$'\n'"$(cat "$work/pot.diff")"
}
# complete CATALOGUE FRESH: the catalogue translates every message of the template FRESH.
complete() {
  msgcmp "$1" "$2" 2>"$work/cmp.err" || fail "lacks messages:"$'\n'"$(cat "$work/cmp.err")"
  statistics=$(LC_ALL=C msgfmt --check --statistics -o /dev/null "$1" 2>&1) ||
    fail "msgfmt --check:"$'\n'"$statistics"
  [[ $statistics =~ ^[0-9]+\ translated\ messages?\.$ ]] || fail "not complete: $statistics"
}

start_case template
"$source_dir/scripts/update-pot.sh" "$work/fresh.pot" || fail "xgettext failed"
current po/quillmark.pot "$work/fresh.pot"
end_case

catalogues=("$source_dir"/po/*.po)
[[ -e ${catalogues[0]} ]] || give_up "no catalogue in po/"
for catalogue in "${catalogues[@]}"; do
  start_case "${catalogue##*/}"
  complete "$catalogue" "$work/fresh.pot"
  end_case
done

# The manual page's template made afresh by po4a, in a copy of the page and its catalogues (po4a
# writes the template where its configuration says).
start_case "man template"
mkdir -p "$work/man/doc" "$work/man/po"
cp "$source_dir/doc/quillmark.1.scd" "$work/man/doc/"
cp -r "$source_dir/po/man" "$work/man/po/"
(cd "$work/man" && po4a --no-translations po/man/po4a.cfg >"$work/po4a.log" 2>&1) ||
  fail "po4a failed:"$'\n'"$(cat "$work/po4a.log")"
current po/man/quillmark.1.pot "$work/man/po/man/quillmark.1.pot"
end_case

catalogues=("$source_dir"/po/man/*.po)
[[ -e ${catalogues[0]} ]] || give_up "no catalogue in po/man/"
for catalogue in "${catalogues[@]}"; do
  start_case "man/${catalogue##*/}"
  complete "$catalogue" "$work/man/po/man/quillmark.1.pot"
  end_case
done
finish_cases
