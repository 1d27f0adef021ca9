#!/usr/bin/env bash
# End-to-end runs of the built tool against a real evolution-data-server: items typed on the
# command line are read back through libecal (eds_items.py) from the source they were meant for,
# field by field, with the UTC moments of their zoned times and the reminder instants that
# libecal computes; each run adds exactly one item, to that source only, and an item carries the
# same fields as the file the vdir store writes for the same line. A source is named by its UID,
# its display name as the user's language shows it or untranslated. Failures (no such source,
# with the sources there are; a source of the other kind; a read-only source or folder; a bus
# without evolution-data-server; no session bus) give the two lines and status 1 and store
# nothing; a calendar that does not answer the item within the bound gives a line that says the
# item may still appear, and it does; a create call whose answer is lost is settled by reading the
# item back. An empty DBUS_SESSION_BUS_ADDRESS counts as unset: the user bus socket
# $XDG_RUNTIME_DIR/bus is used. What a save says of where the item went, and removing it
# again, through the store module itself (tools/store_probe.cpp). --undo as a user runs it: items
# taken back newest first (an unanswered one too, once it arrived), one edited or removed elsewhere
# through libecal refused, a declined question; the lines on a terminal name the source as shown.
#
# Everything runs with a private HOME and XDG directories, GSettings in memory and no display;
# the tool and the reader share one private session bus, which starts evolution-data-server by
# D-Bus activation (eds_session.sh). The read-only folder is a read-only bind mount, so the script
# runs in a mount namespace of its own, and so does all it starts. Every run and wait is bounded;
# the bus and the services are stopped by process id.
# Usage: eds_test.sh PATH/TO/quillmark

# A mount namespace of its own: as root, else as root of a user namespace of its own.
if [[ -z ${QM_EDS_TEST_NAMESPACE:-} ]]; then
  for flags in "--mount" "--map-root-user --mount"; do
    # shellcheck disable=SC2086
    unshare $flags --propagation private true 2>/dev/null &&
      QM_EDS_TEST_NAMESPACE=1 exec unshare $flags --propagation private bash "$0" "$@"
  done
fi

source "$(dirname "$0")/../support/harness.sh"
source "$(dirname "$0")/eds_session.sh"
quillmark=$(realpath "$1")
store_probe=$(dirname "$quillmark")/store-probe
tool_command=("$quillmark")
require dbus-run-session mount umount

eds_environment
# A second calendar and a second task list, found by display name or by UID (the file name).
printf '[Data Source]\nDisplayName=仕事\nEnabled=true\nParent=local-stub\n\n[Calendar]\nBackendName=local\n' \
  >"$XDG_CONFIG_HOME/evolution/sources/quillmark-work.source"
printf '[Data Source]\nDisplayName=Chores\nEnabled=true\nParent=local-stub\n\n[Task List]\nBackendName=local\n' \
  >"$XDG_CONFIG_HOME/evolution/sources/quillmark-chores.source"
mkdir -p "$work/vdir/calendar" "$work/vdir/tasks"

# run_configured CONFIG ARGS...: the tool with CONFIG as its configuration file; leaves status
# and err.
run_configured() {
  printf '%s\n' "$1" >"$config"
  shift
  run_tool --timeout 60 -- "$@" </dev/null
}

# Without a session bus, nothing is asked of anyone.
start_case no_session_bus
run_configured 'calendar = "eds:"' 202701151430 迷子
expect_status 1
expect_err "$(failed_with 'no session bus (DBUS_SESSION_BUS_ADDRESS is not set)')"
end_case

# A session bus on which no evolution-data-server can be started: its registry lists no
# source, and nothing GLib says about that reaches the terminal.
start_case no_evolution_data_server
bare_bus_config "$work/bus.conf"
printf 'tasks = "eds:"\n' >"$config"
err=$(timeout 60 dbus-run-session --config-file="$work/bus.conf" -- "$quillmark" /t 20270115 迷子 2>&1 >/dev/null </dev/null |
  grep -v -e '^dbus-daemon' -e 'Failed to set fd limit')
expect_err "$(failed_with 'no default task list (is evolution-data-server installed and running?)')"
[[ -z $(ls -A "$XDG_DATA_HOME") ]] || fail "something was stored: $(ls -A "$XDG_DATA_HOME")"
end_case

# A registry that never answers (its process stopped once it owns the name): the run fails
# after the store's bound of 10 seconds, not later.
start_case not_answering
cat >"$work/stopped.sh" <<'SCRIPT'
/usr/bin/python3 -c '
import os, signal, gi
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
              GLib.Variant("(su)", ("org.gnome.evolution.dataserver.Sources5", 4)), None, 0, 10000, None)
print("owned", flush=True)
os.kill(os.getpid(), signal.SIGSTOP)' >"$1/owned" &
registry=$!
for _ in $(seq 100); do grep -q owned "$1/owned" && break; sleep 0.1; done
timeout 60 "$2" /t 20270115 迷子 2>"$1/err" >/dev/null </dev/null
echo "status $?" >>"$1/err"
kill -KILL "$registry"
SCRIPT
timeout 90 dbus-run-session --config-file="$work/bus.conf" -- bash "$work/stopped.sh" "$work" "$quillmark" \
  2>/dev/null
err=$(cat "$work/err")
# The tool gave up by itself (status 1 with its reason), not timeout's 124: how long it took is
# not checked, only that it ended with its own answer.
[[ $err == "$(failed_with 'no answer within 10 seconds (the source registry)')"$'\n'"status 1" ]] ||
  fail "stderr:"$'\n'"$err"
end_case

# The session bus of the other cases.
start_case session_bus
start_session_bus
end_case

# Every source's count, with one more in the source given; from AFTER, with the others at 0
# and that one at 1, when BEFORE is empty.
counts_plus_one() {  # counts_plus_one BEFORE SOURCE_UID AFTER
  if [[ -z $1 ]]; then
    awk -v uid="$2" '{ $NF = ($2 == uid); print }' <<<"$3"
  else
    awk -v uid="$2" '{ if ($2 == uid) $NF = $NF + 1; print }' <<<"$1"
  fi
}

# stored NAME KEY VALUE SOURCE_UID EXPECTED ARGS...: with KEY = "eds:VALUE" in the configuration
# the line (whose subject no other case uses) goes into the source, as one item with exactly the
# EXPECTED lines, and into no other source; the vdir store writes the same fields for that line.
stored() {
  start_case "$1"
  local key=$2 value=$3 uid=$4 expected=$5 before after items vdir_item subject
  shift 5
  subject=$(sed -n 's/^SUMMARY://p' <<<"$expected")
  # The first run is the first program to open a source (the reader would hide how that goes).
  [[ -n $first_run ]] && before="" || before=$(read_back sources)
  first_run=""
  run_configured "$key = \"eds:$value\""$'\ntimezone = "Asia/Tokyo"' "$@"
  expect_status 0
  expect_err ""
  after=$(read_back sources)
  [[ $after == "$(counts_plus_one "$before" "$uid" "$after")" ]] ||
    fail "not exactly one new item, in $uid:"$'\n'"$before"$'\n'"->"$'\n'"$after"
  items=$(read_back items "$uid" "$subject")
  expect_equal "read back" "$items" "$expected"$'\n--'
  rm -f "$work"/vdir/*/*.ics
  run_configured "calendar = \"$work/vdir/calendar\""$'\n'"tasks = \"$work/vdir/tasks\""$'\ntimezone = "Asia/Tokyo"' "$@"
  vdir_item=$(read_back file "$(ls "$work"/vdir/*/*.ics)")
  [[ $status == 0 && $vdir_item == "$(grep -v -e '^START-UTC:' -e '^END-UTC:' -e '^ALARM-AT:' <<<"$expected")" ]] ||
    fail "the vdir store wrote other fields:"$'\n'"$vdir_item"
  end_case
}

first_run=yes
# A timed appointment in a zone, with a reminder 15 minutes before: 14:30 in Tokyo is 05:30 UTC.
stored timed calendar "" system-calendar "BEGIN:VEVENT
UID:ok
STAMPS:ok
SUMMARY:会議
LOCATION:第3会議室
DTSTART;TZID=Asia/Tokyo:20270115T143000
DTEND;TZID=Asia/Tokyo:20270115T160000
BEGIN:VALARM
ACTION:DISPLAY
DESCRIPTION:会議
TRIGGER:-PT15M
END:VALARM
END:VEVENT
START-UTC:2027-01-15T05:30:00Z
END-UTC:2027-01-15T07:00:00Z
ALARM-AT:2027-01-15T05:15:00Z" /a:on 202701151430-1600 会議@第3会議室

# The sources the test made are there, beside the built-in ones.
start_case sources
sources=$(read_back sources)
for wanted in "calendar system-calendar" "tasks system-task-list" "calendar quillmark-work 仕事" \
  "tasks quillmark-chores Chores"; do
  grep -q "^$wanted" <<<"$sources" || fail "no source '$wanted' in:"$'\n'"$sources"
done
end_case

# All-day items are dates, in no zone; the end is the day after the last.
stored all_day calendar "" system-calendar "BEGIN:VEVENT
UID:ok
STAMPS:ok
SUMMARY:健康診断
DTSTART;VALUE=DATE:20270120
DTEND;VALUE=DATE:20270121
END:VEVENT" 20270120 健康診断

stored several_days calendar "" system-calendar "BEGIN:VEVENT
UID:ok
STAMPS:ok
SUMMARY:出張
LOCATION:大阪
DTSTART;VALUE=DATE:20270201
DTEND;VALUE=DATE:20270204
END:VEVENT" 20270201-0203 出張@大阪

# A task's reminder is 08:00 on its due day in the zone: 23:00 UTC the day before.
stored task_with_reminder tasks "" system-task-list "BEGIN:VTODO
UID:ok
STAMPS:ok
SUMMARY:報告書
STATUS:NEEDS-ACTION
DUE;VALUE=DATE:20270210
BEGIN:VALARM
ACTION:DISPLAY
DESCRIPTION:報告書
TRIGGER;VALUE=DATE-TIME:20270209T230000Z
END:VALARM
END:VTODO
ALARM-AT:2027-02-09T23:00:00Z" /t /a:on 20270210 報告書

stored task_with_start tasks "" system-task-list "BEGIN:VTODO
UID:ok
STAMPS:ok
SUMMARY:準備
STATUS:NEEDS-ACTION
DTSTART;VALUE=DATE:20270301
DUE;VALUE=DATE:20270305
END:VTODO" /t 20270301-0305 準備

# Another source, by its display name and by its UID.
stored calendar_by_name calendar 仕事 quillmark-work "BEGIN:VEVENT
UID:ok
STAMPS:ok
SUMMARY:打ち合わせ
DTSTART;TZID=Asia/Tokyo:20270401T090000
DTEND;TZID=Asia/Tokyo:20270401T100000
END:VEVENT
START-UTC:2027-04-01T00:00:00Z
END-UTC:2027-04-01T01:00:00Z" 202704010900-1000 打ち合わせ

stored calendar_by_uid calendar quillmark-work quillmark-work "BEGIN:VEVENT
UID:ok
STAMPS:ok
SUMMARY:面談
DTSTART;VALUE=DATE:20270402
DTEND;VALUE=DATE:20270403
END:VEVENT" 20270402 面談

stored tasks_by_name tasks Chores quillmark-chores "BEGIN:VTODO
UID:ok
STAMPS:ok
SUMMARY:買い物
STATUS:NEEDS-ACTION
DUE;VALUE=DATE:20270403
END:VTODO" /t 20270403 買い物

stored tasks_by_uid tasks quillmark-chores quillmark-chores "BEGIN:VTODO
UID:ok
STAMPS:ok
SUMMARY:掃除
STATUS:NEEDS-ACTION
END:VTODO" /t 掃除

# The calendar keeps the zone's own definition under the plain name the items use (libical's
# built-in zones answer a zone query first, so the local backend's file is read). It writes the
# file a moment after the item is stored: waited for, bounded.
start_case zone_definition
calendar_file=$XDG_DATA_HOME/evolution/calendar/system/calendar.ics
for _ in $(seq 100); do
  grep -q '^TZID:Asia/Tokyo' "$calendar_file" 2>/dev/null && break
  sleep 0.1
done
zone=$(tr -d '\r' <"$calendar_file" 2>/dev/null | sed -n '/^BEGIN:VTIMEZONE/,/^END:VTIMEZONE/p')
grep -qx 'TZID:Asia/Tokyo' <<<"$zone" || fail "no VTIMEZONE with TZID:Asia/Tokyo in $calendar_file:"$'\n'"$zone"
grep -qx 'TZOFFSETTO:+0900' <<<"$zone" || fail "the stored zone is not UTC+9:"$'\n'"$zone"
end_case

# refused NAME CONFIG REASON ARGS...: the two lines, status 1, and no source holds more.
refused() {
  start_case "$1"
  local configuration=$2 reason=$3 before
  shift 3
  before=$(read_back sources)
  run_configured "$configuration" "$@"
  expect_status 1
  expect_err "$(failed_with "$reason")"
  [[ $(read_back sources) == "$before" ]] || fail "something was stored"
  end_case
}

refused no_such_source 'calendar = "eds:Nowhere"' \
  'no calendar whose name or UID is "Nowhere" (calendars: "Birthdays & Anniversaries", "Personal", "仕事")' \
  202701151430 迷子
refused no_such_task_list 'tasks = "eds:Nowhere"' 'no task list whose name or UID is "Nowhere" (task lists: "Chores", "Personal")' \
  /t 20270115 迷子
refused task_list_as_calendar 'calendar = "eds:Chores"' '"Chores" is a task list, not a calendar' 202701151430 迷子
refused calendar_as_task_list 'tasks = "eds:quillmark-work"' '"quillmark-work" is a calendar, not a task list' \
  /t 20270115 迷子
# The contacts' birthdays are a calendar that takes no items.
refused read_only_source 'calendar = "eds:birthdays"' 'calendar "Birthdays & Anniversaries" is read-only' 20270115 迷子

# The built-in calendar is "Personal" untranslated and "個人" in Japanese: under Japanese either
# name finds it, under English "Personal" (its UID, system-calendar, is the same in every language).
by_language() {  # by_language NAME LANG VALUE: the item goes into system-calendar
  start_case "$1"
  local before
  before=$(read_back sources)
  printf 'calendar = "eds:%s"\n' "$3" >"$config"
  run_tool --timeout 60 --env LANG="$2" -- 20270301 "言語-$1" </dev/null
  expect_status 0
  expect_err ""
  [[ $(read_back sources) == "$(counts_plus_one "$before" system-calendar "")" ]] ||
    fail "not one new item in system-calendar"
  end_case
}
by_language japanese_shown_name ja_JP.UTF-8 個人
by_language japanese_untranslated_name ja_JP.UTF-8 Personal
by_language english_name en_US.UTF-8 Personal
start_case english_no_japanese_name
before=$(read_back sources)
printf 'calendar = "eds:個人"\n' >"$config"
run_tool --timeout 60 --env LANG=en_US.UTF-8 -- 20270301 言語 </dev/null
expect_status 1
expect_err "Quillmark: The item could not be stored.
quillmark: evolution-data-server: no calendar whose name or UID is \"個人\" (calendars: \"Birthdays & Anniversaries\", \"Personal\", \"仕事\")"
[[ $(read_back sources) == "$before" ]] || fail "something was stored"
end_case

# The calendar's folder read-only (a read-only bind mount over itself, which the services see
# too): refused as read-only with nothing stored, whether the factory opens the calendar afresh or
# the factory that opened it still runs (the reader opened it just before). A read-only calendar
# may still answer the create with success and keep the item only until it closes.
calendar_folder=$XDG_DATA_HOME/evolution/calendar/system
read_only_folder() {  # read_only_folder NAME FRESH: FRESH "yes" stops the services first
  start_case "$1"
  local before file_before
  before=$(read_back sources)
  file_before=$(cat "$calendar_folder/calendar.ics")
  [[ $2 == yes ]] && stop_services
  if [[ -z ${QM_EDS_TEST_NAMESPACE:-} ]]; then
    fail "no mount namespace of its own (unshare refused), so no read-only folder"
  elif ! mount --bind "$calendar_folder" "$calendar_folder" ||
    ! mount -o remount,bind,ro "$calendar_folder"; then
    fail "the folder cannot be mounted read-only"
  else
    run_configured 'calendar = "eds:"' 20270125 読めない
    expect_status 1
    expect_err "$(failed_with 'calendar "Personal" is read-only')"
    [[ $(read_back sources) == "$before" ]] || fail "something was stored"
  fi
  umount "$calendar_folder" 2>/dev/null
  [[ $(cat "$calendar_folder/calendar.ics") == "$file_before" ]] || fail "calendar.ics changed"
  [[ $(read_back sources) == "$before" ]] || fail "something was stored (read once the folder is writable)"
  end_case
}
read_only_folder read_only_folder_opened_afresh yes
read_only_folder read_only_folder_opened_before no

# --undo, answered on standard input, with a history of the case's own (own_history NAME).
undo() {  # undo ANSWER [ENV...]: ENV as run_tool's --env
  local answer=$1 environment=() variable
  shift
  for variable in "$@"; do environment+=(--env "$variable"); done
  run_tool --timeout 60 --stdin "$answer" "${environment[@]}" -- --undo
}
own_history() {
  export XDG_STATE_HOME=$work/history-$1
  history=$XDG_STATE_HOME/quillmark/history
}
newest_uid() { tail -n 1 "$history" | cut -f 4; }

# A calendar that does not answer the item: the gate (bus_gate.py) stops the calendar factory just
# before the create call reaches it. After the bound the run fails with a line that says the item
# may still appear, with its UID, and once the factory goes on it does. Its entry in the history
# says that the outcome is not known, and --undo, asking as such, removes it.
start_case no_answer_to_the_item
own_history "$case_name"
gate=$work/gate.sock
/usr/bin/python3 "$e2e_dir/bus_gate.py" "$gate" CreateObjects "$work/stopped.pid" >"$work/gate.log" 2>&1 &
gate_pid=$!
on_exit 'kill "$gate_pid" 2>/dev/null'
on_exit '[[ -s $work/stopped.pid ]] && kill -CONT "$(cat "$work/stopped.pid")" 2>/dev/null'
for _ in $(seq 100); do grep -q ready "$work/gate.log" && break; sleep 0.1; done
printf 'calendar = "eds:"\n' >"$config"
run_tool --timeout 60 --env DBUS_SESSION_BUS_ADDRESS="unix:path=$gate" -- 20270128 遅れた項目 </dev/null
[[ -s $work/stopped.pid ]] && kill -CONT "$(cat "$work/stopped.pid")"
expect_status 1
uid=$(sed -n 's/.*, with UID \([0-9a-f-]*\)$/\1/p' <<<"$err")
expect_err "$(failed_with "no answer within 10 seconds (storing the item in the calendar \"Personal\"); the item may still appear in the calendar \"Personal\", with UID $uid")"
for _ in $(seq 50); do [[ -n $uid && $(read_back uids system-calendar 遅れた項目) == "$uid" ]] && break; sleep 0.2; done
expect_equal "the item, stored after all" "$(read_back uids system-calendar 遅れた項目)" "$uid"
undo $'y\n'
expect_status 0
expect_err $'Quillmark: 以下の予定は登録できたかどうか分かりません。削除しますか？\n件名:遅れた項目\n開始:2027/01/28\n終了:2027/01/28\n終日：はい\n[y/N] '
expect_equal "the item, once undone" "$(read_back uids system-calendar 遅れた項目)" ""
end_case

# What a save says of where the item went, through the store module (store-probe), and removing
# it again: only while it is what was stored, and for good.
probe() { timeout 60 "$store_probe" "$@"; }
field() { sed -n "s/^$1 //p" <<<"$2"; }

# An item not answered for: where it may be, and what the calendar holds once it goes on, is what
# was sent (its fingerprint removes it).
start_case no_answer_where_it_went
rm -f "$work/stopped.pid"
saved=$(DBUS_SESSION_BUS_ADDRESS="unix:path=$gate" probe save eds: probe-late 遅れた見本)
[[ -s $work/stopped.pid ]] && kill -CONT "$(cat "$work/stopped.pid")"
expect_equal "what the save says" "$(grep -v '^fingerprint ' <<<"$saved")" $'outcome Unknown\nuid probe-late
collection \nsource system-calendar\nfile \nshown Personal\nfailure evolution-data-server: no answer within 10 seconds (storing the item in the calendar "Personal"); the item may still appear in the calendar "Personal", with UID probe-late'
for _ in $(seq 50); do [[ $(read_back uids system-calendar 遅れた見本) == probe-late ]] && break; sleep 0.2; done
expect_equal "removed" "$(probe remove eds probe-late system-calendar "$(field fingerprint "$saved")")" \
  $'outcome Removed\nfailure '
end_case

# A create call whose answer is lost (bus_gate.py answers it with D-Bus's NoReply error): the
# calendar is asked whether it holds the item. Lost after the calendar took the item, the item is
# stored (status 0); lost before the calendar got it, nothing is stored, and the run says what the
# call's error said.
lossy_gate_pid=""
on_exit 'stop_process "$lossy_gate_pid"'
for row in "lose-answer|答えが消えた項目|1" "lose-call|届かなかった項目|0"; do
  IFS='|' read -r mode subject held <<<"$row"
  start_case "$mode"
  own_history "$case_name"
  /usr/bin/python3 "$e2e_dir/bus_gate.py" "$work/$mode.sock" CreateObjects "$work/$mode.pid" "$mode" \
    >"$work/$mode.log" 2>&1 &
  lossy_gate_pid=$!
  for _ in $(seq 100); do grep -q ready "$work/$mode.log" && break; sleep 0.1; done
  printf 'calendar = "eds:"\n' >"$config"
  run_tool --timeout 60 --env DBUS_SESSION_BUS_ADDRESS="unix:path=$work/$mode.sock" -- 20270129 "$subject" </dev/null
  if ((held)); then
    expect_status 0
    expect_err ""
  else
    expect_status 1
    expect_err "$(failed_with 'calendar "Personal" refused the item: the answer was lost on its way')"
  fi
  expect_equal "held" "$(read_back uids system-calendar "$subject" | grep -c .)" "$held"
  stop_process "$lossy_gate_pid"
  lossy_gate_pid=""
  end_case
done

# An empty DBUS_SESSION_BUS_ADDRESS counts as unset: the store finds the user bus socket
# $XDG_RUNTIME_DIR/bus (here a gate that passes everything on to the session bus), as the
# desktop notification does (modules/session_bus.h).
start_case user_bus_socket
own_history "$case_name"
mkdir -p "$work/user-runtime"
chmod 700 "$work/user-runtime"
/usr/bin/python3 "$e2e_dir/bus_gate.py" "$work/user-runtime/bus" - "$work/user-bus.pid" >"$work/user-bus.log" 2>&1 &
user_bus_pid=$!
on_exit 'stop_process "$user_bus_pid"'
for _ in $(seq 100); do grep -q ready "$work/user-bus.log" && break; sleep 0.1; done
printf 'calendar = "eds:"\n' >"$config"
run_tool --timeout 60 --env DBUS_SESSION_BUS_ADDRESS= --env XDG_RUNTIME_DIR="$work/user-runtime" \
  -- 20270115 利用者のバス </dev/null
expect_status 0
expect_err ""
expect_equal "held" "$(read_back uids system-calendar 利用者のバス | grep -c .)" 1
stop_process "$user_bus_pid"
end_case

start_case stored_item_removed
saved=$(probe save eds:仕事 probe-1 見本)
expect_equal "what the save says" "$(grep -v '^fingerprint ' <<<"$saved")" \
  $'outcome Stored\nuid probe-1\ncollection 仕事\nsource quillmark-work\nfile \nshown 仕事\nfailure '
fingerprint=$(field fingerprint "$saved")
[[ $fingerprint =~ ^[0-9a-f]{64}$ ]] || fail "fingerprint '$fingerprint'"
expect_equal "removed" "$(probe remove eds probe-1 quillmark-work "$fingerprint")" $'outcome Removed\nfailure '
expect_equal "left" "$(read_back uids quillmark-work 見本)" ""
expect_equal "removed again" "$(probe remove eds probe-1 quillmark-work "$fingerprint")" $'outcome Missing\nfailure '
end_case

# An item edited since (as a calendar program would) is kept.
start_case changed_item_kept
saved=$(probe save eds: probe-2 見本2)
read_back edit system-calendar probe-2 書き換えた
expect_equal "not removed" "$(probe remove eds probe-2 system-calendar "$(field fingerprint "$saved")")" \
  $'outcome Changed\nfailure '
expect_equal "kept" "$(read_back uids system-calendar 書き換えた)" probe-2
end_case

# The fingerprint is of what the calendar holds: the calendar read afresh from its file gives the
# same.
start_case removed_after_reload
saved=$(probe save eds: probe-3 見本3)
stop_services
expect_equal "removed" "$(probe remove eds probe-3 system-calendar "$(field fingerprint "$saved")")" \
  $'outcome Removed\nfailure '
expect_equal "left" "$(read_back uids system-calendar 見本3)" ""
end_case

start_case removal_from_a_source_gone
expect_equal "not removed" "$(probe remove eds probe-9 quillmark-gone 0)" $'outcome Failed
failure evolution-data-server: no calendar or task list whose UID is "quillmark-gone" any more'
end_case

# --undo with evolution-data-server, as a user runs it: items stored by the tool, taken back newest
# first, each after its question; libecal then finds nothing. Refused with one line and nothing
# removed: an item edited since (it and its entry stay), one deleted elsewhere (its entry goes),
# no session bus to reach the store by. A declined question removes nothing.
keep() {  # keep SOURCE_UID SUMMARY UIDS: the source holds the items UIDS (one a line) by that summary
  expect_equal "$2 in $1" "$(read_back uids "$1" "$2")" "$3"
}
store() {  # store ARGS...: one item, which must be stored
  run_tool --timeout 60 -- "$@" </dev/null
  ((status == 0)) || fail "not stored ($*): $err"
}

# The calendar's service stopped between storing and undoing: the calendar and the task list read
# afresh from their files still hold what was stored, zone and reminders included.
start_case undo_two_stores_newest_first
own_history "$case_name"
printf 'calendar = "eds:仕事"\ntasks = "eds:"\ntimezone = "Asia/Tokyo"\n' >"$config"
store /a:on 202701151430-1600 取り消す会議@第3会議室
event=$(newest_uid)
store /t /a:on 20270210 取り消す報告書
task=$(newest_uid)
keep quillmark-work 取り消す会議 "$event"
keep system-task-list 取り消す報告書 "$task"
stop_services
undo $'y\n'
expect_status 0
expect_err $'Quillmark: 以下の仕事を削除します。よろしいですか？\n件名:取り消す報告書\n期限:2027/02/10\n[y/N] '
expect_equal "stdout on a pipe" "$out" ""
keep system-task-list 取り消す報告書 ""
keep quillmark-work 取り消す会議 "$event"
undo $'yes\n'
expect_status 0
expect_err $'Quillmark: 以下の予定を削除します。よろしいですか？\n件名:取り消す会議\n場所:第3会議室\n開始:2027/01/15 14:30\n終了:2027/01/15 16:00\n終日：いいえ\n[y/N] '
keep quillmark-work 取り消す会議 ""
undo $'y\n'
expect_status 1
expect_err "quillmark: nothing to undo: no stored item in the history"
end_case

# Edited through libecal, as a calendar program edits it.
# An item edited elsewhere is found so before the question: it stays, its entry goes, and the next
# --undo goes on to the item before.
start_case undo_edited_since
own_history "$case_name"
printf 'calendar = "eds:"\n' >"$config"
store 20270228 前の予定
earlier=$(newest_uid)
store 20270301 書き換える予定
uid=$(newest_uid)
read_back edit system-calendar "$uid" 書き換えた予定
undo $'y\n'
expect_status 1
expect_err 'quillmark: the appointment "書き換える予定" in Personal was changed since it was stored (it was "書き換える予定", 2027/03/01; it is now "書き換えた予定", 2027/03/01), and stays; its entry was dropped from the history'
keep system-calendar 書き換えた予定 "$uid"
undo $'y\n'
expect_status 0
[[ $err == *件名:前の予定* ]] || fail "not the item before: $err"
keep system-calendar 前の予定 ""
end_case

start_case undo_deleted_elsewhere
own_history "$case_name"
printf 'calendar = "eds:"\n' >"$config"
store 20270302 残す予定
kept=$(newest_uid)
store 20270303 消えた予定
read_back remove system-calendar "$(newest_uid)"
undo $'y\n'
expect_status 1
expect_err 'quillmark: the appointment "消えた予定" in Personal is no longer there; its entry was dropped from the history'
keep system-calendar 残す予定 "$kept"
undo $'y\n'
expect_status 0
[[ $err == *件名:残す予定* ]] || fail "not the item before: $err"
keep system-calendar 残す予定 ""
end_case

# Declined, and then with no session bus to reach the store by: the item and its entry stay.
start_case undo_declined_or_unreachable
own_history "$case_name"
printf 'tasks = "eds:Chores"\n' >"$config"
store /t 20270304 断る仕事
uid=$(newest_uid)
undo $'n\n'
expect_status 0
keep quillmark-chores 断る仕事 "$uid"
undo $'y\n' DBUS_SESSION_BUS_ADDRESS=
expect_status 1
[[ $err == 'quillmark: nothing was removed: evolution-data-server: no session bus (DBUS_SESSION_BUS_ADDRESS is not set)' ]] ||
  fail "stderr: $err"
keep quillmark-chores 断る仕事 "$uid"
undo $'y\n'
expect_status 0
keep quillmark-chores 断る仕事 ""
end_case

# Runs at once, each adding the zone and its item: all stored and recorded, and undone one by one,
# each taking the newest entry's item.
start_case undo_runs_at_once
own_history "$case_name"
printf 'calendar = "eds:"\ntimezone = "Asia/Tokyo"\n' >"$config"
pids=()
for n in 1 2 3 4; do
  timeout 60 "$quillmark" 202703071000-1100 同時の予定 </dev/null >/dev/null 2>"$work/err-$n" &
  pids+=($!)
done
for n in 1 2 3 4; do
  wait "${pids[n - 1]}" || fail "run $n: $(cat "$work/err-$n")"
done
keep system-calendar 同時の予定 "$(cut -f 4 "$history" | sort)"
for n in 1 2 3 4; do
  uid=$(newest_uid)
  undo $'y\n'
  expect_status 0
  read_back uids system-calendar 同時の予定 | grep -qx "$uid" && fail "undo $n did not remove the newest entry's item $uid"
done
keep system-calendar 同時の予定 ""
end_case

# On a terminal, the line after a stored item and after an undo names the source by its display
# name.
start_case lines_on_a_terminal
own_history "$case_name"
tool_command=(/usr/bin/python3 "$e2e_dir/on_terminal.py" 60 "$quillmark")
printf 'calendar = "eds:quillmark-work"\n' >"$config"
store 20270305 端末の予定
expect_equal "stored" "$out" "予定「端末の予定」を登録しました: 終日 2027/03/05 (金)、リマインダーなし、保存先 仕事"
undo $'y\n'
expect_status 0
expect_equal "undone" "$out" "予定「端末の予定」を仕事から削除しました。"
tool_command=("$quillmark")
end_case

show_session_log
finish_cases
