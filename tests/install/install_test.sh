#!/usr/bin/env bash
# `make install` into a temporary DESTDIR, as a user runs it, and `make uninstall` after it. The
# build is the one `scripts/install-deps.sh build` allows: GoogleTest, ICU and libecal hidden from
# CMake (a pkg-config that finds none of their modules when asked, CMAKE_DISABLE_FIND_PACKAGE_GTest),
# so `make install` builds without the tests and without the store for evolution-data-server,
# whose "eds:" the installed binary then names as not built in; the same hiding makes a configure
# that wants libecal fail. The tree holds exactly the expected files with their modes, the
# installed binary runs and finds its catalogues, the manual page renders without a warning and
# names what it must, the desktop entry names the installed icon, which draws at 16, 32 and 128
# px, and the installed completions, found by bash-completion's own loader, by compinit in a zsh
# and by a fish started here, complete the options and nothing after. `make uninstall` removes
# the files and the folders that the install made.
# Usage: install_test.sh SOURCE_DIR BUILD_DIR
source "$(dirname "$0")/../support/harness.sh"
source_dir=$1 build_dir=$2
version=$(sed -n '1s/^quillmark (\([^)]*\)).*/\1/p' "$source_dir/doc/changelog")  # what --version must say
dest=$work/dest
prefix=/usr/local
install_build=$work/install-build

# A pkg-config that knows no module of GoogleTest, ICU, libecal or libedataserver when asked for
# it by name (libical's own file still finds the ICU it requires).
cat >"$work/pkg-config" <<'HIDING'
#!/bin/sh
for argument in "$@"; do
  case $argument in
    gtest* | gmock* | icu-* | libecal-* | libedataserver-*)
      echo "Package '$argument' was not found (hidden by the install test)" >&2
      exit 1 ;;
  esac
done
exec /usr/bin/pkg-config "$@"
HIDING
chmod +x "$work/pkg-config"
export PKG_CONFIG=$work/pkg-config
hidden_options="-DPKG_CONFIG_EXECUTABLE=$work/pkg-config -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"

# The recipes run a make of their own: nothing of the make that may have started ctest leaks in.
run_make() {
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u QM_EDS -u QM_AKONADI make -C "$source_dir" INSTALL_BUILD="$install_build" \
    CMAKE_TYPE="$build_type" CMAKE_OPTIONS="$hidden_options" INSTALLED="$work/installed-files.txt" "$@"
}
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")

# --- Without the test stack -----------------------------------------------------------------
start_case "the hiding hides"
"$PKG_CONFIG" --exists libical || fail "libical is hidden too"
for module in icu-uc libecal-2.0 libedataserver-1.2 gtest; do
  "$PKG_CONFIG" --exists "$module" 2>/dev/null && fail "$module is not hidden"
done
# What the hidden packages are for still asks for them: the store for evolution-data-server.
# shellcheck disable=SC2086
if cmake -S "$source_dir" -B "$work/with-eds" -DBUILD_TESTING=OFF -DQM_EDS=ON $hidden_options \
  >"$work/with-eds.log" 2>&1; then
  fail "a configure with QM_EDS=ON found libecal"
fi
grep -q "libecal-2.0" "$work/with-eds.log" || fail "the configure failed otherwise:"$'\n'"$(tail -5 "$work/with-eds.log")"
end_case

# --- The tree ------------------------------------------------------------------------------
start_case "make install"
# A folder that was there before the install, empty: make uninstall leaves it.
mkdir -p "$dest$prefix/share/man"
# The KF5 development files are not in the build group either: the store for KDE's calendar is
# left out as a user without them gets it (its detection asks CMake, which nothing here hides).
if ! run_make install DESTDIR="$dest" QM_AKONADI=OFF >"$work/install.log" 2>&1; then
  give_up "make install failed:"$'\n'"$(cat "$work/install.log")"
fi
grep -qx "make install: without the store for evolution-data-server (libecal's development files are not installed)" \
  "$work/install.log" || fail "make install did not say it leaves out the store:"$'\n'"$(cat "$work/install.log")"
options=$(grep -E '^(BUILD_TESTING|QM_EDS|QM_AKONADI):BOOL=' "$install_build/CMakeCache.txt" | sort | paste -sd ' ')
expect_equal "options" "$options" "BUILD_TESTING:BOOL=OFF QM_AKONADI:BOOL=OFF QM_EDS:BOOL=OFF"
# Nothing of the tests was built.
built=$(cd "$install_build" && find . -type f -executable -not -path './CMakeFiles/*' | sort | paste -sd ' ')
expect_equal "programs built" "$built" "./quillmark ./quillmark-modules/notify.so ./quillmark-modules/vdir.so"
# path mode: every file and directory below DESTDIR.
expected="$dest/usr drwxr-xr-x
$dest/usr/local drwxr-xr-x
$dest/usr/local/bin drwxr-xr-x
$dest/usr/local/bin/quillmark -rwxr-xr-x
$dest/usr/local/share drwxr-xr-x
$dest/usr/local/share/bash-completion drwxr-xr-x
$dest/usr/local/share/bash-completion/completions drwxr-xr-x
$dest/usr/local/share/bash-completion/completions/quillmark -rw-r--r--
$dest/usr/local/share/doc drwxr-xr-x
$dest/usr/local/share/doc/quillmark drwxr-xr-x
$dest/usr/local/share/doc/quillmark/README.md -rw-r--r--
$dest/usr/local/share/doc/quillmark/changelog.gz -rw-r--r--
$dest/usr/local/share/doc/quillmark/copyright -rw-r--r--
$dest/usr/local/share/man drwxr-xr-x
$dest/usr/local/share/man/man1 drwxr-xr-x
$dest/usr/local/share/man/man1/quillmark.1.gz -rw-r--r--
$dest/usr/local/share/man/ja drwxr-xr-x
$dest/usr/local/share/man/ja/man1 drwxr-xr-x
$dest/usr/local/share/man/ja/man1/quillmark.1.gz -rw-r--r--
$dest/usr/local/share/applications drwxr-xr-x
$dest/usr/local/share/applications/quillmark.desktop -rw-r--r--
$dest/usr/local/share/icons drwxr-xr-x
$dest/usr/local/share/icons/hicolor drwxr-xr-x
$dest/usr/local/share/icons/hicolor/scalable drwxr-xr-x
$dest/usr/local/share/icons/hicolor/scalable/apps drwxr-xr-x
$dest/usr/local/share/icons/hicolor/scalable/apps/quillmark.svg -rw-r--r--
$dest/usr/local/share/zsh drwxr-xr-x
$dest/usr/local/share/zsh/vendor-completions drwxr-xr-x
$dest/usr/local/share/zsh/vendor-completions/_quillmark -rw-r--r--
$dest/usr/local/share/fish drwxr-xr-x
$dest/usr/local/share/fish/vendor_completions.d drwxr-xr-x
$dest/usr/local/share/fish/vendor_completions.d/quillmark.fish -rw-r--r--
$dest/usr/local/share/locale drwxr-xr-x
$dest/usr/local/share/locale/en drwxr-xr-x
$dest/usr/local/share/locale/en/LC_MESSAGES drwxr-xr-x
$dest/usr/local/share/locale/en/LC_MESSAGES/quillmark.mo -rw-r--r--
$dest/usr/local/share/locale/ja drwxr-xr-x
$dest/usr/local/share/locale/ja/LC_MESSAGES drwxr-xr-x
$dest/usr/local/share/locale/ja/LC_MESSAGES/quillmark.mo -rw-r--r--
$dest/usr/local/lib drwxr-xr-x
$dest/usr/local/lib/quillmark drwxr-xr-x
$dest/usr/local/lib/quillmark/vdir.so -rw-r--r--
$dest/usr/local/lib/quillmark/notify.so -rw-r--r--"
expected=$(sort <<<"$expected")
tree=$(find "$dest" -mindepth 1 -printf '%p %M\n' | sort)
[[ $tree == "$expected" ]] || fail "tree:"$'\n'"$tree"$'\n'"wanted:"$'\n'"$expected"
end_case

start_case "the installed binary runs"
out=$("$dest$prefix/bin/quillmark" --version 2>&1)
[[ $out == "quillmark $version" ]] || fail "--version printed '$out', wanted 'quillmark $version'"
out=$(LANG=C.UTF-8 "$dest$prefix/bin/quillmark" --help 2>&1)
[[ $out == 使い方:\ quillmark* ]] || fail "--help printed '$out'"
end_case

# The installed binary finds the installed catalogues beside itself, wherever the tree lies.
start_case "the installed binary speaks the user's language"
out=$(LANG=en_US.UTF-8 QUILLMARK_CONFIG=/dev/null "$dest$prefix/bin/quillmark" 'Review@Room' A 2>&1)
[[ $out == "Quillmark: The input is not in a valid format."$'\n'"a location ends at the first blank" ]] ||
  fail "under en_US.UTF-8: '$out'"
out=$(LANG=en_US.UTF-8 "$dest$prefix/bin/quillmark" --help 2>&1)
[[ $out == Usage:\ quillmark* ]] || fail "--help under en_US.UTF-8: '$out'"
out=$(LANG=ja_JP.UTF-8 "$dest$prefix/bin/quillmark" --help 2>&1)
[[ $out == 使い方:\ quillmark* ]] || fail "--help under ja_JP.UTF-8: '$out'"
out=$(LANG=C.UTF-8 QUILLMARK_CONFIG=/dev/null "$dest$prefix/bin/quillmark" 'Review@Room' A 2>&1)
[[ $out == "Quillmark: 入力形式が間違っています。"$'\n'"場所は最初の空白で終わります" ]] || fail "under C.UTF-8: '$out'"
end_case

# --- The desktop entry and its icon --------------------------------------------------------
start_case "the desktop entry names the installed icon"
entry=$dest$prefix/share/applications/quillmark.desktop
desktop-file-validate "$entry" >"$work/validate" 2>&1 || fail "desktop-file-validate:"$'\n'"$(cat "$work/validate")"
icon=$(sed -n 's/^Icon=//p' "$entry")
[[ -f $dest$prefix/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "no icon '$icon' in the hicolor theme"
# Drawn at the sizes a desktop shows it, the page is there: a good share of the square is opaque.
for size in 16 32 128; do
  rsvg-convert -w "$size" -h "$size" -o "$work/icon.png" "$dest$prefix/share/icons/hicolor/scalable/apps/quillmark.svg" ||
    { fail "rsvg-convert failed at $size px"; continue; }
  read -r width height share < <(/usr/bin/identify -format '%w %h ' "$work/icon.png"
    /usr/bin/convert "$work/icon.png" -alpha extract -format '%[fx:int(100*mean)]' info:)
  [[ $width == "$size" && $height == "$size" ]] || fail "drawn at $size px: ${width}x$height"
  (( share >= 50 )) || fail "at $size px only $share% of the icon is opaque"
done
end_case

# Its windows carry the installed icon, found from the binary (a stand-in zenity, first on PATH,
# writes what it is handed).
start_case "the installed binary shows its installed icon"
mkdir -p "$work/fake"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s"\nexit "$ZENITY_OK"\n' "$work/fake/arguments" >"$work/fake/zenity"
chmod +x "$work/fake/zenity"
env PATH="$work/fake:$PATH" DISPLAY=:0 QUILLMARK_DIALOGS=window QUILLMARK_CONFIG=/dev/null "$dest$prefix/bin/quillmark" /c \
  2>/dev/null </dev/null
grep -qx -- "--window-icon=$dest$prefix/share/icons/hicolor/scalable/apps/quillmark.svg" "$work/fake/arguments" 2>/dev/null ||
  fail "zenity was handed: $(cat "$work/fake/arguments" 2>&1)"
end_case

start_case "the desktop entry's action takes the last item back"
actions=$(sed -n 's/^Actions=//p' "$entry")
expect_equal "actions" "$actions" "undo;"
expect_equal "the action" "$(sed -n '/^\[Desktop Action undo\]/,$p' "$entry" | grep -E '^(Name|Exec)=')" \
  "Name=Undo the last item"$'\n'"Exec=quillmark --dialogs=window --undo"
end_case

start_case "the installed binary stores through its installed module"
mkdir -p "$work/items"
out=$(env -u QUILLMARK_CONFIG HOME="$work/items" XDG_CONFIG_HOME="$work/items" XDG_DATA_HOME="$work/items" TZ=UTC \
  "$dest$prefix/bin/quillmark" 202406121430 Meeting 2>&1 </dev/null)
[[ $? == 0 ]] || fail "the run failed: $out"
[[ $(ls "$work/items/quillmark/calendar" | grep -c '\.ics$') == 1 ]] || fail "no item in $work/items/quillmark/calendar"
end_case

start_case "the installed binary names eds: as not built in"
printf 'calendar = "eds:"\n' >"$work/eds.toml"
out=$(env HOME="$work/items" XDG_DATA_HOME="$work/items" QUILLMARK_CONFIG="$work/eds.toml" \
  "$dest$prefix/bin/quillmark" 202406121430 Meeting 2>&1 </dev/null)
expect_equal "status" "$?" 1
expect_equal "its line" "$out" \
  "quillmark: $work/eds.toml:1: \"calendar\": \"eds:\" is not built into this quillmark (built without evolution-data-server)"
end_case

# --- The manual page -----------------------------------------------------------------------
start_case "the manual page renders without warnings"
page=$dest$prefix/share/man/man1/quillmark.1.gz
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>"$work/man.err")
[[ $? == 0 ]] || fail "man failed"
[[ -s $work/man.err ]] && fail "man warned:"$'\n'"$(cat "$work/man.err")"
# The way lintian reads it: roff's own warnings, no preprocessor line, UTF-8 device.
LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" \
  >/dev/null 2>"$work/man.err"
[[ -s $work/man.err ]] && fail "man as lintian runs it warned:"$'\n'"$(cat "$work/man.err")"
# No line wider than MANWIDTH, counting a wide (Japanese) character as two columns.
wide=$(/usr/bin/python3 -c '
import sys, unicodedata
for line in sys.stdin.read().splitlines():
    if sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line) > 80:
        print(line)' <<<"$rendered")
[[ -n $wide ]] && fail "lines wider than 80 columns:"$'\n'"$wide"
end_case

# Where the locale has no Japanese glyphs (C, or none set: man renders for ASCII), the page shows
# without a warning, and each Japanese text has its English beside it.
start_case "the manual page reads in every locale"
english=(
  "The input is not in a valid format." "The date is not in a valid format."
  "An end cannot be given without a start." "The appointment is not all-day, so the end needs a time."
  "The appointment is all-day, so the end cannot have a time." "The end is before the start."
  "A task cannot have a time of day." "The due date is before the start date." "The item could not be stored."
  "Register this appointment?" "Register this task?" "Subject: Meeting" "Location: Room3" "Start: 2024/06/12 14:30"
  "End: 2024/06/12 16:00" "All day: no" "Start date: 2024/06/10" "Due: 2024/06/15" "(hai, Japanese for yes)"
)
for locale in C C.UTF-8 unset; do
  if [[ $locale == unset ]]; then
    shown=$(env -u LANG -u LC_ALL -u LC_MESSAGES -u LANGUAGE MANWIDTH=80 man -l "$page" 2>"$work/man.err")
  else
    shown=$(env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=$locale MANWIDTH=80 man -l "$page" 2>"$work/man.err")
  fi
  [[ -s $work/man.err ]] && fail "man under $locale warned:"$'\n'"$(cat "$work/man.err")"
  # The renderings are looked for in the page as one line, with words that man hyphenated at
  # the end of a line whole again.
  joined=$(sed -z 's/\(-\|‐\)\n *//g; s/\n */ /g' <<<"$shown")
  for text in "${english[@]}"; do
    grep -qF -- "$text" <<<"$joined" || fail "under $locale the page does not show '$text'"
  done
done
end_case

# The Japanese page, made from the same source through its catalogue: man shows it where the
# language is Japanese, and the English one elsewhere; it renders without a warning too.
start_case "the Japanese manual page"
man_path=$dest$prefix/share/man
japanese=$(env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=ja_JP.UTF-8 MANPATH="$man_path" MANWIDTH=80 man quillmark \
  2>"$work/man.err")
[[ -s $work/man.err ]] && fail "man warned:"$'\n'"$(cat "$work/man.err")"
for heading in 名前 書式 説明 設定 確認 メッセージ ダイアログ 言語 ファイル 環境変数 終了ステータス 例 関連項目; do
  grep -qx "$heading" <<<"$japanese" || fail "the Japanese page has no section $heading"
done
# A Japanese sentence breaks between any two characters, with no blank: the needles are looked
# for with every blank and line break taken out of both.
for needle in "quillmark - 1行から予定または仕事を1件登録する" "入力形式が間違っています。" \
  "The input is not in a valid format." "項目は1個の iCalendar ファイルとして vdir コレクションに書かれ" \
  "標準エラーには、わかればパスとシステムの理由が2行目に示されます。"; do
  grep -qF -- "${needle//[ ]/}" < <(tr -d ' \n' <<<"$japanese") || fail "the Japanese page does not show '$needle'"
done
shown=$(env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=C.UTF-8 MANPATH="$man_path" MANWIDTH=80 man quillmark 2>&1)
grep -qx DESCRIPTION <<<"$shown" || fail "under C.UTF-8 man quillmark is not the English page"
LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man_path/ja/man1/quillmark.1.gz" \
  >/dev/null 2>"$work/man.err"
[[ -s $work/man.err ]] && fail "the Japanese page, as lintian reads it, warned:"$'\n'"$(cat "$work/man.err")"
whatis=$(lexgrog "$man_path/ja/man1/quillmark.1.gz" 2>&1)
[[ $whatis == *'"quillmark - 1行から予定または仕事を1件登録する"' ]] || fail "whatis reads: $whatis"
end_case

start_case "the manual page names what it must"
# Each needle must appear in the rendered page (at the start of a line for a section heading).
headings=(NAME SYNOPSIS DESCRIPTION CONFIGURATION CONFIRMATION CAUTIONS MESSAGES DIALOGS FILES
  ENVIRONMENT "EXIT STATUS" EXAMPLES "SEE ALSO")
for heading in "${headings[@]}"; do
  grep -qx "$heading" <<<"$rendered" || fail "no section $heading"
done
needles=(
  # the options, the usage forms and every date form
  /c /t /a:on /a:off -h --help --version
  DD HH MMDD HHmm MMDDHH YYYYMMDD MMDDHHmm YYYYMMDDHH YYYYMMDDHHmm
  # the nine messages
  "入力形式が間違っています。" "日付の形式が間違っています。" "終了日時のみの入力はできません。"
  "終日予定ではないため、終了日時に時分を入力してください。"
  "終日予定のため、終了日時に時分は入力できません。" "開始日時より終了日時が小さいです。"
  "仕事では時分の入力はできません。" "開始日より期限が小さいです。" "登録に失敗しました。"
  # the confirmation and its answers
  "以下の予定を登録します。よろしいですか？" "[y/N]" はい
  # files, configuration and environment
  config.toml calendar tasks timezone XDG_DATA_HOME XDG_CONFIG_HOME HOME TZ QUILLMARK_CONFIG
  QUILLMARK_DIALOGS --dialogs=window --dialogs=terminal DISPLAY WAYLAND_DISPLAY quillmark.desktop
  # taking an item back
  --undo XDG_STATE_HOME "以下の予定を削除します。よろしいですか？"
  # reading without storing, what a run notices, and why a line was refused
  --dry-run "場所は最初の空白で終わります" "件名が空です"
  "khal(1)" "todoman(1)" "vdirsyncer(1)"
)
# (in the page as one line, with words that man hyphenated at the end of a line whole again;
# a Japanese text, which man breaks between any two characters, with the break taken out)
joined=$(sed -z 's/\(-\|‐\)\n *//g; s/\n */ /g' <<<"$rendered")
unbroken=$(sed -z 's/\n *//g' <<<"$rendered")
for needle in "${needles[@]}"; do
  grep -qF -- "$needle" <<<"$joined" || { [[ $needle == *[^[:ascii:]]* ]] && grep -qF -- "$needle" <<<"$unbroken"; } ||
    fail "the page does not name '$needle'"
done
end_case

# --- The completion ------------------------------------------------------------------------
# complete LINE: what a bash started here offers at the end of LINE, the completion loaded by
# bash-completion from the installed tree alone (a private home, XDG_DATA_DIRS the tree).
complete_line() {
  env -i PATH="$dest$prefix/bin:/usr/bin:/bin" HOME="$work/home" XDG_DATA_HOME="$work/home/share" \
    XDG_DATA_DIRS="$dest$prefix/share" DESTDIR_SHARE="$dest$prefix/share" LINE="$1" bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion || exit 3
    __load_completion quillmark || exit 4
    shopt -s extdebug
    set -- $(declare -F _quillmark)
    [[ $3 == "$DESTDIR_SHARE"/* ]] || { echo "loaded from $3"; exit 5; }
    COMP_LINE=$LINE COMP_POINT=${#LINE}
    read -r -a COMP_WORDS <<<"$LINE"
    [[ $LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _quillmark quillmark "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
    echo "${COMPREPLY[*]}"'
}
mkdir -p "$work/home"
# The completion's rows, for bash, zsh and fish alike: line|offered|shells. What is offered is
# written whole and in the completion's order: bash keeps that order and inserts only what follows
# the last '=' or ':' of the word being completed (offered_in_bash); zsh and fish list the whole
# words, which a row compares sorted. Every row is asked of every shell, unless it names the
# shells it is for (then a comment on it says why the others cannot answer it).
long="--dialogs=window --dialogs=terminal --help --version --dry-run --undo"
completion_rows=(
  "quillmark |$long /c /t /a:on /a:off"
  "quillmark /|/c /t /a:on /a:off"
  "quillmark /c|/c"
  "quillmark /C|/c"
  "quillmark /a|/a:on /a:off"
  "quillmark /a:o|/a:on /a:off"
  "quillmark /A:OF|/a:off"
  "quillmark /c |/c /t /a:on /a:off"
  "quillmark /c/t /a:on /|/c /t /a:on /a:off"
  "quillmark /x |/c /t /a:on /a:off"
  "quillmark 0612 |"
  "quillmark 0612 /|"
  "quillmark /c 0612 Meeting /|"
  "quillmark Review|"
  "quillmark /a: |"
  "quillmark /q|"
  # The long options, first on the line (--undo also after a first --dialogs=FORM).
  "quillmark -|$long"
  "quillmark --d|--dialogs=window --dialogs=terminal --dry-run"
  "quillmark --dialogs=|--dialogs=window --dialogs=terminal"
  "quillmark --dialogs=t|--dialogs=terminal"
  # fish corrects the case of a word that matches nothing as written: it offers --version here.
  "quillmark --V||bash zsh"
  "quillmark --dialogs=window |--dry-run --undo /c /t /a:on /a:off"
  "quillmark --dialogs=terminal |--dry-run --undo /c /t /a:on /a:off"
  "quillmark --dialogs=terminal -|--dry-run --undo"
  "quillmark --dialogs=terminal --d|--dry-run"
  # --dry-run: the options and the item follow, no long option.
  "quillmark --dry-run |/c /t /a:on /a:off"
  "quillmark --dry-run /|/c /t /a:on /a:off"
  "quillmark --dry-run -|"
  "quillmark --dialogs=window --dry-run /c |/c /t /a:on /a:off"
  "quillmark --dry-run 0612 |"
  "quillmark /c --dry-run |"
  "quillmark --dialogs=terminal /c /|/c /t /a:on /a:off"
  "quillmark /c --dialogs=window |"
  "quillmark /c -|"
  "quillmark /c --u|"
  "quillmark --undo |"
  "quillmark --help |"
  "quillmark --dialogs=window --undo |"
  "quillmark --dialogs=window --|--dry-run --undo"
  "quillmark --dialogs=tty |"
)

# offered_in_bash LINE OFFERED: what bash inserts of the whole words OFFERED at the end of LINE.
offered_in_bash() {
  local current=${1##* } word words=()
  for word in $2; do
    [[ $current == *[=:]* ]] && word=${word##*[=:]}
    words+=("$word")
  done
  echo "${words[*]}"
}
sorted_words() { tr ' ' '\n' <<<"$1" | sort | paste -sd ' '; }

# check_completion SHELL OFFER: each row meant for SHELL, OFFER LINE printing the words offered
# at the end of LINE on one line, as that shell's row wants them.
check_completion() {
  local entry line offered shells wanted got
  for entry in "${completion_rows[@]}"; do
    IFS='|' read -r line offered shells <<<"$entry"
    [[ -z $shells || " $shells " == *" $1 "* ]] || continue
    if [[ $1 == bash ]]; then
      wanted=$(offered_in_bash "$line" "$offered")
    else
      wanted=$(sorted_words "$offered")
    fi
    got=$("$2" "$line" 2>&1)
    [[ $got == "$wanted" ]] || fail "'$line' offered '$got', wanted '$wanted'"
  done
}

start_case "the completion"
check_completion bash complete_line
end_case

# The same lines in a real zsh (completion functions loaded by compinit from the installed
# vendor-completions directory) and a real fish (the installed vendor_completions.d found through
# XDG_DATA_DIRS), with the rows above. Each offers the words one per line; descriptions are
# checked apart.
zsh_complete() {
  env -i PATH="$dest$prefix/bin:/usr/bin:/bin" HOME="$work/home" TERM=dumb \
    zsh -f "$source_dir/tests/install/zsh_completion.zsh" "$dest$prefix/share/zsh/vendor-completions" "$1"
}
fish_complete() {
  env -i PATH="$dest$prefix/bin:/usr/bin:/bin" HOME="$work/home" XDG_DATA_DIRS="$dest$prefix/share" \
    XDG_CONFIG_HOME="$work/home/config" LINE="$1" fish -c 'complete -C"$LINE"'
}
descriptions="--dialogs=window show messages and the question in windows
--dialogs=terminal show messages and the question on the terminal
--help print the usage
--version print the version
--dry-run show what would be stored, store nothing
--undo remove the item the last run stored
/c ask for confirmation before registering
/t register a task instead of an appointment
/a:on set a reminder
/a:off no reminder (the default)"
descriptions=$(sort <<<"$descriptions")

start_case "the zsh completion"
zsh_offered() { zsh_complete "$1" | sed -n 's/^offer //p' | sort | paste -sd ' '; }
check_completion zsh zsh_offered
described=$(zsh_complete "quillmark " | sed -n 's/^describe \([^ ]*\) *-- /\1 /p' | sort)
[[ $described == "$descriptions" ]] || fail "descriptions:"$'\n'"$described"
end_case

start_case "the fish completion"
fish_offered() { fish_complete "$1" 2>&1 | cut -f1 | sort | paste -sd ' '; }
check_completion fish fish_offered
described=$(fish_complete "quillmark " | tr '\t' ' ' | sort)
[[ $described == "$descriptions" ]] || fail "descriptions:"$'\n'"$described"
end_case

# --- Uninstall -----------------------------------------------------------------------------
start_case "make uninstall removes what was installed and the folders it made"
mkdir -p "$dest$prefix/share/doc/other"
touch "$dest$prefix/bin/other-tool" "$dest$prefix/share/doc/other/README"
run_make uninstall >"$work/uninstall.log" 2>&1 || fail "make uninstall failed:"$'\n'"$(cat "$work/uninstall.log")"
# Left: the folder that was there before, and what holds the other files.
left=$(cd "$dest" && find . -mindepth 1 | sort)
wanted_left="./usr
./usr/local
./usr/local/bin
./usr/local/bin/other-tool
./usr/local/share
./usr/local/share/doc
./usr/local/share/doc/other
./usr/local/share/doc/other/README
./usr/local/share/man"
expect_equal "left behind" "$left" "$wanted_left"
[[ -e $work/installed-files.txt ]] && fail "the list of installed files stayed"
run_make uninstall >"$work/uninstall.log" 2>&1 || fail "a second make uninstall failed"
end_case

finish_cases
