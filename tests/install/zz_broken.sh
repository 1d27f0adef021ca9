#!/usr/bin/env bash
# `make deb` as a user runs it, then the package: lintian finds no error (nor a desktop entry
# without an icon), the contents are the files of `make install` under /usr with their modes,
# Depends names the package of every shared library the binary links (and was computed, not
# typed), and the binary unpacked from it runs and finds its catalogues. The package is built in BUILD_DIR/package, so a second run only rebuilds what changed.
# Usage: deb_test.sh SOURCE_DIR BUILD_DIR
source "$(dirname "$0")/../support/harness.sh"
source_dir=$1 build_dir=$2
version=$(sed -n '1s/^quillmark (\([^)]*\)).*/\1/p' "$source_dir/doc/changelog")  # what --version must say
deb_build=$build_dir/package
arch=$(dpkg --print-architecture)
deb=$deb_build/quillmark_${version}_$arch.deb

start_case "make deb"
if ! env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$source_dir" DEB_BUILD="$deb_build" deb \
  >"$work/deb.log" 2>&1; then
  give_up "make deb failed:"$'\n'"$(tail -40 "$work/deb.log")"
fi
[[ -f $deb ]] || give_up "no $deb"
end_case

start_case "lintian"
lintian --display-info "$deb" >"$work/lintian.log" 2>/dev/null
errors=$(grep '^E:' "$work/lintian.log")
[[ -n $errors ]] && fail "lintian errors:"$'\n'"$errors"
# The desktop entry names its icon.
grep -q 'desktop-entry-lacks-icon-entry' "$work/lintian.log" && fail "lintian: desktop-entry-lacks-icon-entry"
# The tags left, for the record.
grep -E '^[WIP]:' "$work/lintian.log" | sed 's/^/lintian: /'
# The desktop entry runs the tool itself (it ran env), and the copyright file is the
# machine-readable form.
tags=$(grep -E 'desktop-command-not-in-package|copyright' "$work/lintian.log")
[[ -n $tags ]] && fail "lintian:"$'\n'"$tags"
end_case

start_case "the copyright file carries the licence of LICENSE"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/quillmark/copyright >"$work/copyright"
head -n 1 "$work/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "no machine-readable Format line: $(head -n 1 "$work/copyright")"
grep -qx 'Copyright: [0-9]* The Quillmark developerz' "$work/copyright" || fail "no Copyright field"
[[ $(grep -c '^License: Expat$' "$work/copyright") == 2 ]] || fail "not Expat for the files and its text"
# The licence paragraph, unfolded, is the text of LICENSE from its first paragraph on.
packaged=$(awk 'seen == 2 { print } /^License: Expat$/ { seen++ }' "$work/copyright" | sed 's/^ //; s/^\.$//')
[[ $packaged == "$(sed -n '/^Permission/,$p' "$source_dir/LICENSE")" ]] ||
  fail "the licence text differs from LICENSE:"$'\n'"$packaged"
end_case

start_case "the contents"
expected="./usr/ drwxr-xr-x
./usr/bin/ drwxr-xr-x
./usr/bin/quillmark -rwxr-xr-x
./usr/share/ drwxr-xr-x
./usr/share/bash-completion/ drwxr-xr-x
./usr/share/bash-completion/completions/ drwxr-xr-x
./usr/share/bash-completion/completions/quillmark -rw-r--r--
./usr/share/doc/ drwxr-xr-x
./usr/share/doc/quillmark/ drwxr-xr-x
./usr/share/doc/quillmark/README.md -rw-r--r--
./usr/share/doc/quillmark/changelog.gz -rw-r--r--
./usr/share/doc/quillmark/copyright -rw-r--r--
./usr/share/man/ drwxr-xr-x
./usr/share/man/man1/ drwxr-xr-x
./usr/share/man/man1/quillmark.1.gz -rw-r--r--
./usr/share/applications/ drwxr-xr-x
./usr/share/applications/quillmark.desktop -rw-r--r--
./usr/share/icons/ drwxr-xr-x
./usr/share/icons/hicolor/ drwxr-xr-x
./usr/share/icons/hicolor/scalable/ drwxr-xr-x
./usr/share/icons/hicolor/scalable/apps/ drwxr-xr-x
./usr/share/icons/hicolor/scalable/apps/quillmark.svg -rw-r--r--
./usr/share/zsh/ drwxr-xr-x
./usr/share/zsh/vendor-completions/ drwxr-xr-x
./usr/share/zsh/vendor-completions/_quillmark -rw-r--r--
./usr/share/fish/ drwxr-xr-x
./usr/share/fish/vendor_completions.d/ drwxr-xr-x
./usr/share/fish/vendor_completions.d/quillmark.fish -rw-r--r--
./usr/share/locale/ drwxr-xr-x
./usr/share/locale/en/ drwxr-xr-x
./usr/share/locale/en/LC_MESSAGES/ drwxr-xr-x
./usr/share/locale/en/LC_MESSAGES/quillmark.mo -rw-r--r--
./usr/share/locale/ja/ drwxr-xr-x
./usr/share/locale/ja/LC_MESSAGES/ drwxr-xr-x
./usr/share/locale/ja/LC_MESSAGES/quillmark.mo -rw-r--r--"
expected=$(sort <<<"$expected")
contents=$(dpkg-deb --contents "$deb" | awk '{ print $6, $1 }' | sort)
[[ $contents == "$expected" ]] || fail "contents:"$'\n'"$contents"$'\n'"wanted:"$'\n'"$expected"
owners=$(dpkg-deb --contents "$deb" | awk '$2 != "root/root" { print $6, $2 }')
[[ -n $owners ]] && fail "not owned by root:"$'\n'"$owners"
end_case

start_case "Depends comes from the linked libraries"
dpkg-deb -x "$deb" "$work/root"
depends=$(dpkg-deb -f "$deb" Depends)
needed=$(readelf -d "$work/root/usr/bin/quillmark" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[[ -n $needed ]] || fail "the binary links no shared library"
for soname in $needed; do
  library=$(ldconfig -p | awk -v name="$soname" '$1 == name { print $NF; exit }')
  # On a merged /usr a library's path may be listed with or without the /usr in front.
  owner=""
  for path in "$library" "$(readlink -f "$library")"; do
    for form in "$path" "${path#/usr}" "/usr$path"; do
      [[ -z $owner ]] && owner=$(dpkg -S "$form" 2>/dev/null | sed -n '1s/:.*//p')
    done
  done
  [[ -n $owner ]] || { fail "no package holds $soname"; continue; }
  # libicu72, libical3, libuuid1, ...: each with a version bound from its shlibs or symbols file.
  [[ ", $depends," == *", $owner ("* ]] || fail "Depends '$depends' lacks $owner (for $soname)"
done
end_case

start_case "the packaged binary runs"
out=$("$work/root/usr/bin/quillmark" --version 2>&1)
[[ $out == "quillmark $version" ]] || fail "--version printed '$out'"
out=$(LANG=en_US.UTF-8 QUILLMARK_DIALOGS=terminal QUILLMARK_CONFIG=/dev/null "$work/root/usr/bin/quillmark" 2>&1)
[[ $out == "Quillmark: The input is not in a valid format." ]] || fail "under en_US.UTF-8: '$out'"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/quillmark.1.gz" \
  >/dev/null 2>"$work/man.err" || fail "man failed"
[[ -s $work/man.err ]] && fail "man warned:"$'\n'"$(cat "$work/man.err")"
end_case

finish_cases
