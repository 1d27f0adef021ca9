#!/usr/bin/env bash
# Makes the message template po/quillmark.pot from the sources with xgettext, then merges it into
# every catalogue po/<lang>.po: a new text comes in untranslated, a changed one as fuzzy. Then
# the same for the manual page: po4a makes po/man/quillmark.1.pot from doc/quillmark.1.scd and
# merges it into every po/man/<lang>.po (po/man/po4a.cfg). Run it (or `make pot`) after adding or
# changing a text a user sees or a paragraph of the manual page, then translate what
# `msgfmt --statistics` reports as untranslated or fuzzy in each catalogue; `make test` fails
# until the templates are current and every catalogue is complete.
# Usage: scripts/update-pot.sh [TEMPLATE]   with TEMPLATE, only writes the template there
set -euo pipefail
cd "$(dirname "$0")/.."
template=${1:-po/quillmark.pot}

# The texts: CatalogueText marks those kept in tables, Translated and TranslatedFormat those
# used in place (src/ground/translation.h). Files in a fixed order, locations without line
# numbers, so the template changes only when a text does.
mapfile -t sources < <(find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort)
fresh=$(mktemp)
trap 'rm -f "$fresh"' EXIT
xgettext --from-code=UTF-8 --language=C++ --keyword --keyword=CatalogueText --keyword=Translated \
  --keyword=TranslatedFormat --add-comments=TRANSLATORS: --add-location=file --package-name=quillmark \
  --output="$fresh" "${sources[@]}"
# A template that differs only in its date is kept as it is.
undated() { grep -v '^"POT-Creation-Date:' "$1"; }
if ! [[ -f $template ]] || ! cmp -s <(undated "$template") <(undated "$fresh"); then
  cp "$fresh" "$template"
fi

[[ $# -gt 0 ]] && exit 0
for catalogue in po/*.po; do
  msgmerge --quiet --update --backup=none --add-location=file "$catalogue" "$template"
done
po4a --no-translations po/man/po4a.cfg >/dev/null
