#!/usr/bin/env bash
# The desktop notification after a stored item: a private session bus (a dbus-daemon on a socket
# in the scratch directory, $XDG_RUNTIME_DIR/bus as a user's session has it) with a notification
# service of the test's own (notification_service.py), which records every Notify. In window form
# (--dialogs=window, QUILLMARK_DIALOGS=window, or a graphical session without a terminal) a stored
# item or an undone one is one Notify: the program's name as application and title, its icon,
# the line as the body (escaped for a service that reads markup), no actions, the desktop entry's
# hint, the service's own timeout. The terminal form, a declined question and a failure notify
# nothing. No service, no bus and a service that never answers leave the run silent and
# successful (the tool gives up by itself). The bus and the service are stopped by process id.
# Usage: notification_test.sh PATH/TO/quillmark
source "$(dirname "$0")/../support/harness.sh"
quillmark=$(realpath "$1")
require dbus-daemon /usr/bin/python3
/usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null || give_up "python3-gi is not installed (scripts/install-deps.sh)"
export TZ=JST-9 LANG=C.UTF-8
unset DBUS_SESSION_BUS_ADDRESS QUILLMARK_CONFIG LC_ALL LANGUAGE
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# Full dates, so that the line needs no fixed clock: the module's wait is a real one.
tool_command=("$quillmark")
record=$work/notified
meeting_line="予定「会議」を登録しました: 場所 第3会議室、2027/12/13 (月) 14:30〜16:00、リマインダーなし、保存先 Quillmark calendar"

start_case session_bus
start_bus "$work/bus.log" --address="unix:path=$XDG_RUNTIME_DIR/bus"
end_case

service_pid=""
on_exit 'stop_service'
start_service() {  # start_service [OPTIONS]: the notification service, ready to record
  stop_service
  : >"$record"
  DBUS_SESSION_BUS_ADDRESS=$bus_address /usr/bin/python3 "$e2e_dir/notification_service.py" "$record" "$@" \
    >"$work/service.out" 2>"$work/service.err" &
  service_pid=$!
  for _ in $(seq 300); do grep -q ready "$work/service.out" && break; sleep 0.1; done
  grep -q ready "$work/service.out" ||
    give_up "the notification service did not start within 30 s ($(kill -0 "$service_pid" 2>/dev/null && echo running ||
      echo ended)): $(cat "$work/service.err")"
}
stop_service() {
  stop_process "$service_pid"
  service_pid=""
}

# notified: every Notify recorded, one JSON object a line with its keys sorted.
notified() {
  /usr/bin/python3 -c '
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    print(json.dumps(json.loads(line), ensure_ascii=False, sort_keys=True))' "$record"
}
# notice BODY: the one Notify expected for a line.
notice() {
  /usr/bin/python3 -c '
import json, sys
print(json.dumps({"actions": [], "app_icon": "quillmark", "app_name": "Quillmark", "body": sys.argv[1],
                  "expire_timeout": -1, "hints": {"desktop-entry": "quillmark"}, "replaces_id": 0,
                  "summary": "Quillmark"}, ensure_ascii=False, sort_keys=True))' "$1"
}
# run [--env VAR=VALUE]... ARGS...: the tool on the bus, in a fresh data home, nothing on stdin.
run() {
  rm -rf "$XDG_DATA_HOME"
  mkdir -p "$XDG_DATA_HOME"
  : >"$record"
  run_tool --timeout 60 --env DBUS_SESSION_BUS_ADDRESS="$bus_address" "$@" </dev/null
}

start_service
start_case "window form: one notification with the line"
for form in "--dialogs=window" "QUILLMARK_DIALOGS=window" "DISPLAY=:99"; do
  if [[ $form == --* ]]; then
    run -- "$form" 202712131430-1600 会議@第3会議室
  else
    run --env "$form" -- 202712131430-1600 会議@第3会議室
  fi
  expect_status 0
  expect_err ""
  expect_equal "stdout ($form)" "$out" ""
  expect_equal "notifications ($form)" "$(notified)" "$(notice "$meeting_line")"
done
run --env LANG=en_US.UTF-8 -- --dialogs=window /t 20261215 Report
expect_equal "notifications in English" "$(notified)" \
  "$(notice 'Stored the task "Report": due 2026/12/15 (Tue), no reminder, in Quillmark tasks')"
end_case

start_case "window form: the cautions under the line, in the user's language"
run -- --dialogs=window 202612321000 Party
expect_status 0
expect_equal "stdout" "$out" ""
expect_equal "notifications" "$(notified)" "$(notice "予定「Party」を登録しました: 2027/01/01 (金) 10:00〜11:00、リマインダーなし、保存先 Quillmark calendar
「202612321000」の日 32 はその月の末日を過ぎるため繰り越し、2027/01/01 10:00 になりました")"
run --env LANG=en_US.UTF-8 -- --dialogs=window /a:on 20271216 -t X
expect_equal "notifications in English" "$(notified)" "$(notice 'Stored the appointment "-t X": all day 2027/12/16 (Thu), reminder at 2027/12/15 (Wed) 23:45, in Quillmark calendar
"-t" is not an option; the options are --dialogs=FORM and --dry-run first, then /c, /t, /a:on and /a:off
the reminder of an all-day item rings the day before: 2027/12/15 23:45')"
end_case

start_case "--dry-run in window form: told on standard output, no notification"
run -- --dialogs=window --dry-run 202612321000 Party
expect_status 0
expect_equal "stdout" "$out" "予定「Party」を登録します（--dry-run のため保存しません）: 2027/01/01 (金) 10:00〜11:00、リマインダーなし
「202612321000」の日 32 はその月の末日を過ぎるため繰り越し、2027/01/01 10:00 になりました"
expect_equal "notifications" "$(notified)" ""
[[ -z $(ls -A "$XDG_DATA_HOME") ]] || fail "something was stored"
end_case

start_case "the terminal form, a declined question and a failure notify nothing"
run -- --dialogs=terminal 202712131430-1600 会議@第3会議室
expect_status 0
expect_equal "notifications (--dialogs=terminal)" "$(notified)" ""
run --env DISPLAY=:99 --env QUILLMARK_DIALOGS=terminal -- 20271213 X
expect_status 0
expect_equal "notifications (DISPLAY and QUILLMARK_DIALOGS=terminal)" "$(notified)" ""
: >"$record"
run_tool --timeout 60 --env DBUS_SESSION_BUS_ADDRESS="$bus_address" --stdin $'n\n' -- --dialogs=window /c 20271213 X
expect_status 0
expect_equal "notifications (declined)" "$(notified)" ""
: >"$work/not-a-directory"
run --env XDG_DATA_HOME="$work/not-a-directory" -- --dialogs=window 20271213 X
expect_status 1
expect_equal "notifications (failed)" "$(notified)" ""
end_case

start_case "an undone item is told too"
run -- 202712131430-1600 会議@第3会議室
run_tool --timeout 60 --env DBUS_SESSION_BUS_ADDRESS="$bus_address" --stdin $'y\n' -- --dialogs=window --undo
expect_status 0
expect_equal "notifications" "$(notified)" "$(notice "予定「会議」をQuillmark calendarから削除しました。")"
end_case

# A service that reads the body as markup gets the text escaped, so it shows what was typed.
start_case "markup"
for capability in "" --markup; do
  start_service $capability
  run -- --dialogs=window /t '<b>R&D</b>'
  subject='<b>R&D</b>'
  [[ -n $capability ]] && subject='&lt;b&gt;R&amp;D&lt;/b&gt;'
  expect_equal "notifications (${capability:-plain})" "$(notified)" \
    "$(notice "仕事「$subject」を登録しました: 期限なし、リマインダーなし、保存先 Quillmark tasks")"
done
end_case

# DBUS_SESSION_BUS_ADDRESS unset or empty: the user bus socket.
start_case "the user bus without DBUS_SESSION_BUS_ADDRESS"
start_service
for variable in "" "DBUS_SESSION_BUS_ADDRESS="; do
  : >"$record"
  rm -rf "$XDG_DATA_HOME"
  run_tool --timeout 60 ${variable:+--env "$variable"} -- --dialogs=window 202712131430-1600 会議@第3会議室 </dev/null
  expect_status 0
  expect_equal "notifications (${variable:-unset})" "$(notified)" "$(notice "$meeting_line")"
done
end_case

# The run gives up waiting by itself: its own status 0, not timeout's 124.
start_case "a service that never answers"
start_service --silent
run -- --dialogs=window 20271213 X
expect_status 0
expect_err ""
expect_equal "notifications received" "$(notified | wc -l)" 1
end_case

start_case "no service, no bus: silent"
stop_service
run -- --dialogs=window 20271213 X
expect_status 0
expect_err ""
run --env DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-such-socket" -- --dialogs=window 20271213 X
expect_status 0
expect_err ""
rm -rf "$XDG_DATA_HOME"
run_tool --timeout 60 --env XDG_RUNTIME_DIR="$work/no-runtime" -- --dialogs=window 20271213 X </dev/null
expect_status 0
expect_err ""
expect_equal "item files" "$(find "$XDG_DATA_HOME" -name '*.ics' | wc -l)" 1
end_case

finish_cases
