#!/usr/bin/env bash
# What each kind of run loads, read from the dynamic loader's own trace (LD_DEBUG=libs), and
# what a missing or broken store module does: a refused line, a No and a configuration error
# load no store and none of the stores' libraries (libical, GLib, libecal, Qt, KDE's), nor the
# notification's (libdbus); a run into a vdir loads the vdir store and libical but no GLib and no
# Qt, and in window form the notification's module and libdbus; a run into evolution-data-server
# loads its store and not the vdir one, and a run into Akonadi its store with Qt and KDE's
# libraries. A store module that is missing, no shared object or no store module is
# the store's failure with its reason line, never a crash.
# Usage: modules_test.sh PATH/TO/quillmark
source "$(dirname "$0")/../support/harness.sh"
quillmark=$(realpath "$1")
unset QUILLMARK_CONFIG DBUS_SESSION_BUS_ADDRESS
export TZ=JST-9 HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME/quillmark" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
config=$XDG_CONFIG_HOME/quillmark/config.toml

# loads NAME CONFIG ANSWER WANTED UNWANTED ARGS...: the run loads every library whose name
# matches a word of WANTED and none that matches UNWANTED (words are parts of file names).
loads() {
  start_case "$1"
  local answer=$3 wanted=$4 unwanted=$5 loaded word
  printf '%s\n' "$2" >"$config"
  shift 5
  run_tool --env LD_DEBUG=libs --stdin "$answer" --timeout 30 -- "$@"
  loaded=$(sed -n 's/.*calling init: \(.*\)/\1/p' <<<"$err")
  [[ -n $loaded ]] || fail "no trace of the loader"
  for word in $wanted; do
    grep -q -- "$word" <<<"$loaded" || fail "did not load $word; loaded:"$'\n'"$loaded"
  done
  for word in $unwanted; do
    ! grep -q -- "$word" <<<"$loaded" || fail "loaded $(grep -- "$word" <<<"$loaded" | tr '\n' ' ')"
  done
  end_case
}

tool_command=("$quillmark")
stores="/vdir.so /eds.so /akonadi.so libical libglib libgobject libgio libecal libedataserver libicu libuuid libtomlplusplus libnettle /notify.so libdbus libQt5 libKF5"
loads refused_line "" "" "libstdc++" "$stores" 99999999 Meeting
loads answered_no "" $'n\n' "libstdc++" "$stores" /c 202406121430 Meeting
loads configuration_error 'calendar = "eds"' "" "libstdc++" "$stores" 202406121430 Meeting
mkdir -p "$work/vdir"
# (libical itself needs ICU, so ICU comes with it.)
loads into_a_vdir "calendar = \"$work/vdir\"" "" "/vdir.so libical libnettle" \
  "/eds.so /akonadi.so libglib libgobject libgio libecal libuuid /notify.so libdbus libQt5 libKF5" 202406121430 Meeting
# In window form a stored item is told in a desktop notification: its module and libdbus, no GLib.
loads notification_in_window_form "calendar = \"$work/vdir\"" "" "/vdir.so /notify.so libdbus" \
  "/eds.so libglib libgobject libgio libecal" --dialogs=window 202406121430 Meeting
# A dry run reads the line and opens nothing: no store, no notification, in either form.
loads dry_run "calendar = \"$work/vdir\"" "" "libstdc++" "$stores" --dry-run 202406121430 Meeting
loads dry_run_in_window_form 'calendar = "eds:"' "" "libstdc++" "$stores" --dialogs=window --dry-run /c 202406121430 Meeting
# No session bus here: the store fails, but only after it was loaded.
loads into_evolution_data_server 'calendar = "eds:"' "" "/eds.so libecal libglib" "/vdir.so" 202406121430 Meeting
# Akonadi's store brings Qt and KDE's libraries, and only it does.
if [[ -f $(dirname "$quillmark")/quillmark-modules/akonadi.so ]]; then
  loads into_akonadi 'calendar = "akonadi:"' "" "/akonadi.so libQt5Core libKF5AkonadiCore libKF5CalendarCore" \
    "/vdir.so /eds.so libecal" 202406121430 Meeting
fi

# A copy of the binary with no store beside it, or with a broken one in the build tree's place.
bin=$work/bin
mkdir -p "$bin"
cp "$quillmark" "$bin/quillmark"
tool_command=("$bin/quillmark")
printf 'calendar = "%s"\n' "$work/vdir" >"$config"

# store_fails NAME PATTERN: the run into the vdir fails with the message and the reason line,
# which matches PATTERN (a shell pattern), and nothing is stored.
store_fails() {
  start_case "$1"
  rm -f "$work"/vdir/*
  run_tool --timeout 30 -- 202406121430 Meeting </dev/null
  expect_status 1
  [[ $err == "Quillmark: 登録に失敗しました。"$'\n'"quillmark: "$2 ]] || fail "stderr:"$'\n'"$err"
  [[ -z $(ls -A "$work/vdir") ]] || fail "stored: $(ls -A "$work/vdir")"
  end_case
}

# A missing module is named by its own path (no "bin/..") and by the package that installs it.
store_fails missing_module \
  "$work/lib*/quillmark/vdir.so: cannot open shared object file: No such file or directory (install the package quillmark)"
printf 'calendar = "eds:"\n' >"$config"
store_fails missing_eds_module \
  "$work/lib*/quillmark/eds.so: cannot open shared object file: No such file or directory (install the package quillmark-eds)"
printf 'calendar = "%s"\n' "$work/vdir" >"$config"
mkdir -p "$bin/quillmark-modules"
: >"$bin/quillmark-modules/vdir.so"
store_fails empty_module "$bin/quillmark-modules/vdir.so: file too short"
cp "$(ldd "$quillmark" | awk '/libm\.so/ {print $3}')" "$bin/quillmark-modules/vdir.so"
store_fails not_a_store_module "$bin/quillmark-modules/vdir.so: not a store module (no QuillmarkItemStore)"

finish_cases
