#!/usr/bin/env bash
# The dialogs on a real display, as a desktop user meets them. Xvfb is started here on a free
# display number (-displayfd) and stopped by its process id on every path; each wait is bounded.
# zenity's windows are found by their title, their text read from the dialog process's arguments,
# answered with keys (xdotool) or closed as a window manager closes them (WM_DELETE_WINDOW), and
# the stored items read back. Each window must be the program's own to the desktop: its WM_CLASS
# "quillmark" (xprop) and an icon of its own set, drawn as the kind of box it is (a refusal as a
# warning, a failure as an error). Screenshots of the windows are left in dialog-screenshots/
# beside the binary (the build tree), never in the source tree, to be looked at for the icons.
# Usage: dialog_test.sh PATH/TO/quillmark
source "$(dirname "$0")/../support/harness.sh"
quillmark=$1
tool_command=("$quillmark")
shots=$(cd "$(dirname "$quillmark")" && pwd)/dialog-screenshots
mkdir -p "$shots"
xvfb_pid=""

stop_xvfb() {
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}
on_exit stop_xvfb

require Xvfb zenity xdotool import xprop desktop-file-validate

# Fixed surroundings: English button labels and mnemonics, no session bus or accessibility bus
# to wait for, no form forced.
export LANG=C.UTF-8 NO_AT_BRIDGE=1 DBUS_SESSION_BUS_ADDRESS=disabled:
unset LC_ALL QUILLMARK_CONFIG
export XDG_CONFIG_HOME=$work/config  # no configuration of the user's

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
[[ -s $work/display ]] || give_up "Xvfb did not start: $(cat "$work/xvfb.log")"
display=:$(head -n 1 "$work/display")

# start [--env VAR=VALUE]... ARGS...: starts the tool on the display in the case's data home
# $data, input from /dev/null, in the background (bounded at 60 s); wait_tool ends it.
start() {
  run_tool --background --timeout 60 --env DISPLAY="$display" --env XDG_DATA_HOME="$data" "$@" </dev/null
}

# case_without_window NAME ARGS...: the case NAME, the tool run to its end in the case's data
# home with no window to answer, with the run_tool options of the array "with" (--env VAR=VALUE
# ...).
with=()
case_without_window() {
  start_case "$1"
  shift
  run_tool --timeout 60 "${with[@]}" --env XDG_DATA_HOME="$data" -- "$@"
}

# find_window: the visible window titled Quillmark, waited for at most 20 s; sets wid. A search
# that meets a window being destroyed ends with an X error and is tried again.
find_window() {
  local deadline=$((SECONDS + 20))
  wid=""
  while [[ -z $wid ]] && ((SECONDS < deadline)); do
    wid=$(DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --name '^Quillmark$' 2>/dev/null | head -n 1)
    [[ -n $wid ]] || sleep 0.2
  done
  [[ -n $wid ]] || { fail "no window appeared"; return 1; }
}

# The argument of the window's process that starts with $1, without that prefix; fails when
# there is none.
window_argument() {
  local pid argument
  pid=$(DISPLAY=$display xdotool getwindowpid "$wid" 2>/dev/null) || return 1
  while IFS= read -r -d '' argument; do
    [[ $argument == "$1"* ]] && { printf '%s' "${argument#"$1"}"; return 0; }
  done <"/proc/$pid/cmdline"
  return 1
}

# is_window KIND: the window found is the program's (its class and name "quillmark", the
# program's icon: the build tree's copy beside the binary, set on the window) and was asked for as
# a box of KIND (zenity's --warning, --error, --question, --entry). The tool finds its icon from
# /proc/self/exe, a path without symbolic links: so is the one wanted.
icon=$(cd "$(dirname "$quillmark")" && pwd -P)/icons/quillmark.svg
is_window() {
  local class
  class=$(DISPLAY=$display xprop -id "$wid" WM_CLASS 2>&1)
  [[ $class == 'WM_CLASS(STRING) = "quillmark", "quillmark"' ]] || fail "the window's class: $class"
  [[ $(window_argument --window-icon=) == "$icon" ]] || fail "the window's icon: $(window_argument --window-icon=)"
  DISPLAY=$display xprop -id "$wid" _NET_WM_ICON 2>&1 | grep -q 'Icon (' || fail "no icon set on the window"
  window_argument "--$1" >/dev/null || fail "not a --$1 window"
}

press() { DISPLAY=$display timeout 10 xdotool windowfocus --sync "$wid" key --clearmodifiers "$@"; }

# Waits (at most 10 s) until the dialog process of the window wid has ended, so that the next
# find_window finds another window (which may get the same id).
wait_gone() {
  local pid
  pid=$(DISPLAY=$display xdotool getwindowpid "$wid" 2>/dev/null) || return 0
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  fail "the dialog $pid did not end"
}

# Destroys the window from another client, as a crashed session or window manager may: zenity
# then ends with status 0 and no button pressed.
destroy_window() {
  DISPLAY=$display /usr/bin/python3 - "$wid" <<'EOF'
import sys
from Xlib import display
d = display.Display()
d.create_resource_object("window", int(sys.argv[1])).destroy()
d.sync()
EOF
}

# Sends the window manager's close request, as the close button of a title bar does.
close_window() {
  DISPLAY=$display /usr/bin/python3 - "$wid" <<'EOF'
import sys
from Xlib import X, display, protocol
d = display.Display()
window = d.create_resource_object("window", int(sys.argv[1]))
event = protocol.event.ClientMessage(window=window, client_type=d.intern_atom("WM_PROTOCOLS"),
                                     data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
window.send_event(event, event_mask=X.NoEventMask)
d.flush()
EOF
}

# Sends WM_DELETE_WINDOW until the dialog's process has ended (at most 20 times, half a second
# apart): a request that arrives before the toolkit has set up its handler is dropped, and under
# load the window may show before that.
close_until_gone() {
  local pid
  pid=$(DISPLAY=$display xdotool getwindowpid "$wid" 2>/dev/null) || return 0
  for _ in $(seq 20); do
    close_window
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || return 0
  done
}

# answer_window TEXT KIND SHOT KEY: waits for the window; it is titled Quillmark, shows TEXT and,
# unless they are empty, is of KIND (is_window) and photographed as SHOT; then KEY is pressed.
# Its status is 1 when no window came.
answer_window() {
  find_window || return 1
  [[ $(window_argument --title=) == "Quillmark" ]] || fail "title: $(window_argument --title=)"
  [[ $(window_argument --text=) == "$1" ]] || fail "text: $(window_argument --text=)"
  [[ -z $2 ]] || is_window "$2"
  [[ -z $3 ]] || shoot "$3"
  press "$4"
}

# shoot NAME: a picture of the window once it has drawn itself (the pause is only for the picture).
shoot() {
  sleep 0.5
  DISPLAY=$display import -window "$wid" "$shots/$1.png" || fail "no screenshot $1"
}

question=$'以下の予定を登録します。よろしいですか？\n件名:Review\n場所:RoomA\n開始:2024/06/12\n終了:2024/06/12\n終日：はい'
stored="VEVENT summary=Review location=RoomA start=2024-06-12 end=2024-06-13"

# The refusal: a warning window with the exact message, dismissed with OK; nothing on standard
# error.
start_case refusal
start /c
answer_window "入力形式が間違っています。" warning refusal Return
wait_tool
expect_status 1
expect_err ""
expect_items calendar ""
end_case

# The question, answered Yes with Return (Yes is the default button).
start_case question_yes
start /c 20240612 Review@RoomA
answer_window "$question" question question Return
wait_tool
expect_status 0
expect_err ""
expect_items calendar "$stored"
end_case

# The question answered No (its button, by mnemonic), with Escape, closed, destroyed from outside
# (it was taken for Yes) and its client killed (xdotool windowkill, as xkill does; the terminal
# form then asks, and no answer there is No): nothing stored.
for answer in no escape closed destroyed killed; do
  start_case "question_$answer"
  start /c 20240612 Review@RoomA
  if find_window; then
    case $answer in
      no) press alt+n ;;
      escape) press Escape ;;
      closed) close_until_gone ;;
      destroyed) destroy_window ;;
      killed) DISPLAY=$display xdotool windowkill "$wid" ;;
    esac
  fi
  wait_tool
  expect_status 0
  [[ $answer == killed ]] || expect_err ""
  [[ -e $data/quillmark ]] && fail "the store was opened"
  end_case
done

# No arguments and no terminal: the line asked for, typed, stored.
start_case entry
start
if find_window; then
  is_window entry
  # Wide enough for a typical line with a Japanese subject and location (it was 299 pixels).
  width=$(DISPLAY=$display xdotool getwindowgeometry --shell "$wid" | sed -n 's/^WIDTH=//p')
  ((width >= 600)) || fail "the entry window is $width pixels wide"
  DISPLAY=$display timeout 10 xdotool windowfocus --sync "$wid" type --delay 20 "20240612 Review@RoomA"
  shoot entry
  press Return
fi
wait_tool
expect_status 0
expect_err ""
expect_items calendar "$stored"
end_case

# The entry window in the user's language: the prompt from the catalogue the locale chooses.
for entry in "en_US|Enter the appointment or task to register.
[/c] [/t] [/a:on] [START][-END] SUBJECT[@LOCATION]" "ja_JP|登録する予定または仕事を入力してください。
[/c] [/t] [/a:on] [開始][-終了] 件名[@場所]"; do
  locale=${entry%%|*} prompt=${entry#*|}
  start_case "entry_$locale"
  start --env LANG="$locale.UTF-8"
  answer_window "$prompt" "" "entry_$locale" Escape
  wait_tool
  expect_status 0
  expect_err ""
  end_case
done

# The entry cancelled, confirmed empty or holding only blanks (full-width ones too; they were
# refused with a message), or destroyed from outside: nothing stored, no refusal, status 0.
for answer in escape empty blanks wide_blanks destroyed; do
  start_case "entry_$answer"
  start
  if find_window; then
    case $answer in
      escape) press Escape ;;
      empty) press Return ;;
      blanks | wide_blanks)
        blanks="   "
        [[ $answer == wide_blanks ]] && blanks=" 　　 "
        DISPLAY=$display timeout 10 xdotool windowfocus --sync "$wid" type --delay 20 "$blanks"
        press Return
        ;;
      destroyed) destroy_window ;;
    esac
  fi
  wait_tool
  expect_status 0
  expect_err ""
  [[ -e $data/quillmark ]] && fail "the store was opened"
  # no second window (a refusal) may follow
  DISPLAY=$display xdotool search --onlyvisible --name '^Quillmark$' >/dev/null 2>&1 && fail "a window is left"
  end_case
done

# The desktop entry: valid, and its command line asks for the line in a window.
start_case desktop_entry
desktop_file=$e2e_dir/../../data/quillmark.desktop
desktop-file-validate "$desktop_file" >"$work/validate" 2>&1 || fail "not valid: $(cat "$work/validate")"
exec_line=$(sed -n '/^\[Desktop Entry\]/,/^\[/s/^Exec=//p' "$desktop_file")
read -r -a words <<<"$exec_line"
# The tool itself, with no env in front (lintian: desktop-command-not-in-package).
[[ ${words[0]} == quillmark ]] || fail "Exec=$exec_line"
start "${words[@]:1}"
if find_window; then
  window_argument --entry >/dev/null || fail "not an entry window"
  press Escape
fi
wait_tool
expect_status 0
expect_err ""
end_case

# The desktop entry's action "Undo the last item": the question before removing in a window,
# answered Yes with Return, and the item stored before is gone.
start_case desktop_action_undo
run_tool --timeout 60 --env XDG_DATA_HOME="$data" --env XDG_STATE_HOME="$data/state" -- 20240612 Review@RoomA </dev/null
expect_status 0
expect_err ""
exec_line=$(sed -n '/^\[Desktop Action undo\]/,/^\[/s/^Exec=//p' "$desktop_file")
read -r -a words <<<"$exec_line"
[[ ${words[0]} == quillmark ]] || fail "Exec=$exec_line"
start --env XDG_STATE_HOME="$data/state" "${words[@]:1}"
answer_window "以下の予定を削除します。よろしいですか？
件名:Review
場所:RoomA
開始:2024/06/12
終了:2024/06/12
終日：はい" "" undo_question Return
wait_tool
expect_status 0
expect_err ""
expect_items calendar ""
end_case

# --dialogs=window wins over QUILLMARK_DIALOGS=terminal.
start_case option_window
start --env QUILLMARK_DIALOGS=terminal --dialogs=window /c
answer_window "入力形式が間違っています。" "" "" Return
wait_tool
expect_status 1
expect_err ""
end_case

# An error in the configuration file: its line on standard error and the same text in an error
# window (it reached nobody from a launcher).
mkdir -p "$work/config/quillmark"
printf 'colour = "red"\n' >"$work/config/quillmark/config.toml"
problem="$work/config/quillmark/config.toml:1: unknown key \"colour\" (known: calendar, tasks, timezone)"
start_case config_error
start 0612 Review
answer_window "$problem" error config_error Return
wait_tool
rm "$work/config/quillmark/config.toml"
expect_status 1
expect_err "quillmark: $problem"
expect_items calendar ""
end_case

# The store fails: one error window, the message with the path and the system's reason under it
# (they were two windows in a row); the run ends once it is answered. Standard error keeps the
# reason's line.
touch "$work/in_the_way"
start_case store_failure
start --env XDG_DATA_HOME="$work/in_the_way/data" 0612 Review
answer_window "登録に失敗しました。"$'\n'"$work/in_the_way: Not a directory" error store_failure Return &&
  wait_gone
# A second window would keep the run waiting until its timeout stops it (status 124, not 1).
wait_tool
expect_status 1
expect_err "quillmark: $work/in_the_way: Not a directory"
end_case

# No display: the terminal form, and the empty line refused as ever.
case_without_window no_display </dev/null
expect_status 1
expect_err "Quillmark: 入力形式が間違っています。"
end_case

case_without_window no_display_question /c 20240612 Review@RoomA <<<"yes"
expect_status 0
expect_err "Quillmark: ${question}"$'\n'"[y/N] "
expect_items calendar "$stored"
end_case

# QUILLMARK_DIALOGS=terminal or --dialogs=terminal on the display: the terminal form, no entry
# window; an unknown form is refused.
with=(--env DISPLAY="$display" --env QUILLMARK_DIALOGS=terminal)
case_without_window forced_terminal </dev/null
expect_status 1
expect_err "Quillmark: 入力形式が間違っています。"
end_case

with=(--env DISPLAY="$display")
case_without_window forced_terminal_option --dialogs=terminal </dev/null
expect_status 1
expect_err "Quillmark: 入力形式が間違っています。"
end_case

case_without_window unknown_form --dialogs=tty 0612 Review </dev/null
expect_status 1
expect_err "quillmark: --dialogs=tty: the form is window or terminal"
[[ -e $data/quillmark ]] && fail "the store was opened"
with=()
end_case

# No window can be shown (no dialog program; a display that is not there): the terminal form,
# and a question that cannot be asked is No.
mkdir -p "$work/empty_path"
with=(--env DISPLAY="$display" --env PATH="$work/empty_path")
case_without_window no_program /c 0612 Review </dev/null
expect_status 0
[[ $err == "Quillmark: 以下の予定を登録します。"* ]] || fail "no question on standard error: $err"
[[ -e $data/quillmark ]] && fail "the store was opened"
end_case

absent=:$(( $(head -n 1 "$work/display") + 1000 ))
while [[ -e /tmp/.X11-unix/X${absent#:} ]]; do absent=:$(( ${absent#:} + 1 )); done
with=(--env DISPLAY="$absent" --env QUILLMARK_DIALOGS=window)
case_without_window no_server /c <<<""
with=()
expect_status 1
expect_err "Quillmark: 入力形式が間違っています。"
end_case

finish_cases
