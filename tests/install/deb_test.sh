#!/usr/bin/env bash
# `make deb` as a user runs it (dpkg-buildpackage from a clean copy of the source, without the
# unit tests, which `make test` runs itself), then the three packages: lintian finds no error and no
# warning in the .changes (nor a desktop entry without an icon), the contents are the files of
# `make install` under /usr with their modes, split between quillmark (the tool, its vdir store,
# the notification's module), quillmark-eds (the store for evolution-data-server) and
# quillmark-akonadi (the store for KDE's calendar, with the serializer Akonadi loads), each one's
# Depends names the package of every shared library its binary or module links (computed, not
# typed), the base package depends on nothing of GLib, Qt or either calendar store, and the binary
# unpacked from it runs, finds its catalogues and stores through its module. Last, every test of
# debian/tests/control runs as autopkgtest would run it, against the packages unpacked into a
# scratch root (their binary first on PATH) instead of installed: its other Depends must be
# installed, and it must end with status 0 and, without allow-stderr, write nothing to stderr.
# The packages are built in BUILD_DIR/package.
# Usage: deb_test.sh SOURCE_DIR BUILD_DIR
source "$(dirname "$0")/../support/harness.sh"
source_dir=$1 build_dir=$2
version=$(sed -n '1s/^quillmark (\([^)]*\)).*/\1/p' "$source_dir/doc/changelog")  # what --version must say
package_version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
deb_build=$build_dir/package
arch=$(dpkg --print-architecture)
deb=$deb_build/quillmark_${package_version}_$arch.deb
eds_deb=$deb_build/quillmark-eds_${package_version}_$arch.deb
akonadi_deb=$deb_build/quillmark-akonadi_${package_version}_$arch.deb
changes=$deb_build/quillmark_${package_version}_$arch.changes
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

start_case "make deb"
beside_before=$(find "$(dirname "$source_dir")" -maxdepth 1 -name 'quillmark*_*' | sort)
if ! env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL DEB_BUILD_OPTIONS=nocheck make -C "$source_dir" DEB_BUILD="$deb_build" deb \
  >"$work/deb.log" 2>&1; then
  give_up "make deb failed:"$'\n'"$(tail -40 "$work/deb.log")"
fi
[[ -f $deb && -f $eds_deb && -f $akonadi_deb && -f $changes ]] || give_up "no $deb, $eds_deb, $akonadi_deb or $changes"
# dpkg-buildpackage writes beside the folder it builds in: that is the build folder, not the
# source's parent.
beside=$(find "$(dirname "$source_dir")" -maxdepth 1 -name 'quillmark*_*' | sort)
expect_equal "the files beside the source" "$beside" "$beside_before"
end_case

start_case "lintian"
lintian --display-info --show-overrides "$changes" >"$work/lintian.log" 2>/dev/null
errors=$(grep -E '^[EW]:' "$work/lintian.log")
[[ -n $errors ]] && fail "lintian errors and warnings:"$'\n'"$errors"
# The desktop entry names its icon.
grep -q 'desktop-entry-lacks-icon-entry' "$work/lintian.log" && fail "lintian: desktop-entry-lacks-icon-entry"
# The tags left, for the record.
grep -E '^[WIPO]:' "$work/lintian.log" | sed 's/^/lintian: /'
# The desktop entry runs the tool itself (it ran env), and the copyright file is the
# machine-readable form.
tags=$(grep -E 'desktop-command-not-in-package|copyright' "$work/lintian.log")
[[ -n $tags ]] && fail "lintian:"$'\n'"$tags"
end_case

start_case "the copyright file carries the licence of LICENSE"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/quillmark/copyright >"$work/copyright"
head -n 1 "$work/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "no machine-readable Format line: $(head -n 1 "$work/copyright")"
grep -qx 'Copyright: [0-9]* The Quillmark developers' "$work/copyright" || fail "no Copyright field"
[[ $(grep -c '^License: Expat$' "$work/copyright") == 2 ]] || fail "not Expat for the files and its text"
# The licence paragraph, unfolded, is the text of LICENSE from its first paragraph on.
packaged=$(awk 'seen == 2 { print } /^License: Expat$/ { seen++ }' "$work/copyright" | sed 's/^ //; s/^\.$//')
[[ $packaged == "$(sed -n '/^Permission/,$p' "$source_dir/LICENSE")" ]] ||
  fail "the licence text differs from LICENSE:"$'\n'"$packaged"
end_case

start_case "the contents"
expected="./ drwxr-xr-x
./usr/ drwxr-xr-x
./usr/bin/ drwxr-xr-x
./usr/bin/quillmark -rwxr-xr-x
./usr/share/ drwxr-xr-x
./usr/share/bash-completion/ drwxr-xr-x
./usr/share/bash-completion/completions/ drwxr-xr-x
./usr/share/bash-completion/completions/quillmark -rw-r--r--
./usr/share/doc/ drwxr-xr-x
./usr/share/doc/quillmark/ drwxr-xr-x
./usr/share/doc/quillmark/README.md.gz -rw-r--r--
./usr/share/doc/quillmark/changelog.Debian.gz -rw-r--r--
./usr/share/doc/quillmark/changelog.gz -rw-r--r--
./usr/share/doc/quillmark/copyright -rw-r--r--
./usr/share/man/ drwxr-xr-x
./usr/share/man/man1/ drwxr-xr-x
./usr/share/man/man1/quillmark.1.gz -rw-r--r--
./usr/share/man/ja/ drwxr-xr-x
./usr/share/man/ja/man1/ drwxr-xr-x
./usr/share/man/ja/man1/quillmark.1.gz -rw-r--r--
./usr/share/applications/ drwxr-xr-x
./usr/share/applications/quillmark.desktop -rw-r--r--
./usr/share/icons/ drwxr-xr-x
./usr/share/icons/hicolor/ drwxr-xr-x
./usr/share/icons/hicolor/scalable/ drwxr-xr-x
./usr/share/icons/hicolor/scalable/apps/ drwxr-xr-x
./usr/share/icons/hicolor/scalable/apps/quillmark.svg -rw-r--r--
./usr/share/lintian/ drwxr-xr-x
./usr/share/lintian/overrides/ drwxr-xr-x
./usr/share/lintian/overrides/quillmark -rw-r--r--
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
./usr/share/locale/ja/LC_MESSAGES/quillmark.mo -rw-r--r--
./usr/lib/ drwxr-xr-x
./usr/lib/$multiarch/ drwxr-xr-x
./usr/lib/$multiarch/quillmark/ drwxr-xr-x
./usr/lib/$multiarch/quillmark/vdir.so -rw-r--r--
./usr/lib/$multiarch/quillmark/notify.so -rw-r--r--"

eds_expected="./ drwxr-xr-x
./usr/ drwxr-xr-x
./usr/lib/ drwxr-xr-x
./usr/lib/$multiarch/ drwxr-xr-x
./usr/lib/$multiarch/quillmark/ drwxr-xr-x
./usr/lib/$multiarch/quillmark/eds.so -rw-r--r--
./usr/share/ drwxr-xr-x
./usr/share/doc/ drwxr-xr-x
./usr/share/doc/quillmark-eds/ drwxr-xr-x
./usr/share/doc/quillmark-eds/changelog.Debian.gz -rw-r--r--
./usr/share/doc/quillmark-eds/changelog.gz -rw-r--r--
./usr/share/doc/quillmark-eds/copyright -rw-r--r--
./usr/share/lintian/ drwxr-xr-x
./usr/share/lintian/overrides/ drwxr-xr-x
./usr/share/lintian/overrides/quillmark-eds -rw-r--r--"
akonadi_expected=${eds_expected//eds/akonadi}
for package in "$deb|$expected" "$eds_deb|$eds_expected" "$akonadi_deb|$akonadi_expected"; do
  file=${package%%|*} wanted=$(sort <<<"${package#*|}")
  contents=$(dpkg-deb --contents "$file" | awk '{ print $6, $1 }' | sort)
  [[ $contents == "$wanted" ]] || fail "contents of $file:"$'\n'"$contents"$'\n'"wanted:"$'\n'"$wanted"
  owners=$(dpkg-deb --contents "$file" | awk '$2 != "root/root" { print $6, $2 }')
  [[ -n $owners ]] && fail "not owned by root in $file:"$'\n'"$owners"
done
end_case

start_case "Depends comes from the linked libraries"
# needed_packages DEB FILE...: fails unless DEB's Depends names the package of every library
# that one of its FILEs (unpacked into $work/root) links.
needed_packages() {
  local deb=$1 depends soname library owner path form
  shift
  depends=$(dpkg-deb -f "$deb" Depends)
  local sonames
  sonames=$(for file in "$@"; do readelf -d "$work/root$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; done)
  for soname in $(sort -u <<<"$sonames"); do
    library=$(ldconfig -p | awk -v name="$soname" '$1 == name { print $NF; exit }')
    # On a merged /usr a library's path may be listed with or without the /usr in front.
    owner=""
    for path in "$library" "$(readlink -f "$library")"; do
      for form in "$path" "${path#/usr}" "/usr$path"; do
        [[ -z $owner ]] && owner=$(dpkg -S "$form" 2>/dev/null | sed -n '1s/:.*//p')
      done
    done
    [[ -n $owner ]] || { fail "no package holds $soname"; continue; }
    # libical3, libecal-2.0-2, ...: each with the version bound of its shlibs or symbols file, or
    # none where that gives none (libnettle8's shlibs name the package alone).
    [[ ", $depends," == *", $owner ("* || ", $depends," == *", $owner,"* ]] ||
      fail "Depends '$depends' of $deb lacks $owner (for $soname)"
  done
}
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -x "$eds_deb" "$work/root"
dpkg-deb -x "$akonadi_deb" "$work/root"
needed_packages "$deb" /usr/bin/quillmark "/usr/lib/$multiarch/quillmark/vdir.so" \
  "/usr/lib/$multiarch/quillmark/notify.so"
needed_packages "$eds_deb" "/usr/lib/$multiarch/quillmark/eds.so"
needed_packages "$akonadi_deb" "/usr/lib/$multiarch/quillmark/akonadi.so"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *glib* || $depends == *ecal* || $depends == *edataserver* || $depends == *icu* ||
   $depends == *qt5* || $depends == *kf5* ]] &&
  fail "the base package depends on GLib, Qt, a calendar store's library or ICU: $depends"
akonadi_depends=$(dpkg-deb -f "$akonadi_deb" Depends)
[[ "$akonadi_depends," == *"quillmark (= $package_version),"* && $akonadi_depends == *libkf5akonadicalendar5abi1* ]] ||
  fail "quillmark-akonadi's Depends lacks quillmark (= $package_version) or Akonadi's calendar serializer: $akonadi_depends"
[[ "$(dpkg-deb -f "$eds_deb" Depends)," == "quillmark (= $package_version),"* ]] ||
  fail "quillmark-eds does not depend on quillmark (= $package_version): $(dpkg-deb -f "$eds_deb" Depends)"
[[ $(dpkg-deb -f "$eds_deb" Recommends) == evolution-data-server ]] ||
  fail "quillmark-eds recommends '$(dpkg-deb -f "$eds_deb" Recommends)'"
end_case

start_case "the packaged binary runs"
out=$("$work/root/usr/bin/quillmark" --version 2>&1)
[[ $out == "quillmark $version" ]] || fail "--version printed '$out'"
out=$(LANG=en_US.UTF-8 QUILLMARK_CONFIG=/dev/null "$work/root/usr/bin/quillmark" 2>&1)
[[ $out == "Quillmark: The input is not in a valid format." ]] || fail "under en_US.UTF-8: '$out'"
mkdir -p "$work/items"
out=$(env -u QUILLMARK_CONFIG HOME="$work/items" XDG_CONFIG_HOME="$work/items" XDG_DATA_HOME="$work/items" TZ=UTC \
  "$work/root/usr/bin/quillmark" 202406121430 Meeting 2>&1 </dev/null) || fail "the run failed: $out"
[[ $(ls "$work/items/quillmark/calendar" | grep -c '\.ics$') == 1 ]] || fail "no item stored through vdir.so"
for page in man1 ja/man1; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/$page/quillmark.1.gz" \
    >/dev/null 2>"$work/man.err" || fail "man failed on $page"
  [[ -s $work/man.err ]] && fail "man warned on $page:"$'\n'"$(cat "$work/man.err")"
done
end_case

# debian/tests/control's stanzas, one line each: TESTS|DEPENDS|RESTRICTIONS, each a list of
# words (commas and continuation lines taken out).
autopkgtests() {
  awk 'function flush() {
         if ("tests" in stanza) print stanza["tests"] "|" stanza["depends"] "|" stanza["restrictions"]
         delete stanza
       }
       /^#/ { next }
       /^$/ { flush(); next }
       /^[ \t]/ { stanza[field] = stanza[field] " " $0; next }
       { field = tolower($0); sub(/:.*/, "", field); value = $0; sub(/^[^:]*:/, "", value)
         stanza[field] = stanza[field] " " value }
       END { flush() }' "$source_dir/debian/tests/control" | tr -s ', \t' '   '
}

start_case "the autopkgtest scripts, against the unpacked packages"
ran=0
while IFS='|' read -r tests depends restrictions; do
  for package in $depends; do
    [[ $package == @ || $package == quillmark || $package == quillmark-eds || $package == quillmark-akonadi ]] && continue
    [[ $(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null) == ii* ]] ||
      fail "$tests: $package is not installed (scripts/install-deps.sh)"
  done
  for test in $tests; do
    mkdir -p "$work/autopkgtest/$test"
    (cd "$source_dir" && PATH="$work/root/usr/bin:$PATH" AUTOPKGTEST_TMP="$work/autopkgtest/$test" \
      timeout 600 "debian/tests/$test" >"$work/$test.out" 2>"$work/$test.err")
    test_status=$?
    ran=$((ran + 1))
    ((test_status == 0)) || fail "$test: status $test_status:"$'\n'"$(cat "$work/$test.out" "$work/$test.err")"
    [[ " $restrictions " == *" allow-stderr "* || ! -s $work/$test.err ]] ||
      fail "$test wrote to stderr:"$'\n'"$(cat "$work/$test.err")"
    sed "s/^/$test: /" "$work/$test.out"
  done
done < <(autopkgtests)
((ran == 2)) || fail "ran $ran tests, wanted the 2 of debian/tests/control"
end_case

finish_cases
