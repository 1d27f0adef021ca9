#!/usr/bin/env bash
# End-to-end runs of the built tool against a real evolution-data-server: items typed on the
# command line are read back through libecal (eds_items.py) from the source they were meant for,
# field by field, with the UTC moments of their zoned times and the reminder instants that
# libecal computes; each run adds exactly one item, to that source only, and an item carries the
# same fields as the file the vdir store writes for the same line. Failures (no such source, a
# source of the other kind, a read-only source, a bus without evolution-data-server, no session
# bus) give the two lines and status 1 and store nothing.
#
# Everything runs with a private HOME and XDG directories, GSettings in memory and no display;
# the tool and the reader share one private session bus, which starts evolution-data-server by
# D-Bus activation. Every run and wait is bounded; the bus and the services are stopped by
# process id.
# Usage: eds_test.sh PATH/TO/quillmark
source "$(dirname "$0")/../support/harness.sh"
quillmark=$(realpath "$1")
tool_command=("$quillmark")
reader=$e2e_dir/eds_items.py

require dbus-daemon dbus-run-session dbus-send /usr/libexec/evolution-source-registry \
  /usr/libexec/evolution-calendar-factory /usr/bin/python3
/usr/bin/python3 -c 'import gi; gi.require_version("ECal", "2.0")' 2>/dev/null ||
  give_up "python3-gi with gir1.2-ecal-2.0 is not installed (scripts/install-deps.sh)"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime GSETTINGS_BACKEND=memory GIO_USE_VFS=local
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS QUILLMARK_CONFIG QUILLMARK_DIALOGS TZ
mkdir -p "$HOME" "$XDG_CONFIG_HOME/evolution/sources" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# A second calendar and a second task list, found by display name or by UID (the file name).
printf '[Data Source]\nDisplayName=仕事\nEnabled=true\nParent=local-stub\n\n[Calendar]\nBackendName=local\n' \
  >"$XDG_CONFIG_HOME/evolution/sources/quillmark-work.source"
printf '[Data Source]\nDisplayName=Chores\nEnabled=true\nParent=local-stub\n\n[Task List]\nBackendName=local\n' \
  >"$XDG_CONFIG_HOME/evolution/sources/quillmark-chores.source"
config=$XDG_CONFIG_HOME/quillmark/config.toml
mkdir -p "$XDG_CONFIG_HOME/quillmark" "$work/vdir/calendar" "$work/vdir/tasks"

# The two lines of a store failure with this reason of evolution-data-server's.
failed_with() { printf 'Quillmark: 登録に失敗しました。\nquillmark: evolution-data-server: %s' "$1"; }

# run CONFIG ARGS...: the tool with this configuration; leaves status and err.
run() {
  printf '%s\n' "$1" >"$config"
  shift
  run_tool --timeout 60 -- "$@" </dev/null
}

# Without a session bus, nothing is asked of anyone.
start_case no_session_bus
run 'calendar = "eds:"' 202701151430 迷子
expect_status 1
expect_err "$(failed_with 'no session bus (DBUS_SESSION_BUS_ADDRESS is not set)')"
end_case

# A session bus on which no evolution-data-server can be started: its registry lists no
# source, and nothing GLib says about that reaches the terminal.
start_case no_evolution_data_server
mkdir -p "$work/no-services"
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$XDG_RUNTIME_DIR</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$work/no-services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>
  </policy>
</busconfig>
CONF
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

# The session bus of the other cases, which starts evolution-data-server by D-Bus activation;
# what it and the services say goes to session.log, shown when a case failed. On exit the
# services it started are stopped first, then the bus, each by its process id.
start_case session_bus
dbus-daemon --session --nofork --print-address=3 3>"$work/bus.address" >"$work/session.log" 2>&1 &
bus_pid=$!
on_exit 'kill "$bus_pid" 2>/dev/null'
for _ in $(seq 100); do [[ -s $work/bus.address ]] && break; sleep 0.1; done
[[ -s $work/bus.address ]] || give_up "dbus-daemon gave no address: $(cat "$work/session.log")"
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus.address")
end_case

# The services the bus started, stopped by their process ids.
stop_services() {
  local name pid
  for name in org.gnome.evolution.dataserver.Calendar8 org.gnome.evolution.dataserver.AddressBook10 \
    org.gnome.evolution.dataserver.Sources5 org.gnome.evolution.dataserver.UserPrompter0; do
    pid=$(timeout 10 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" 2>/dev/null | awk '/uint32/ {print $2}')
    [[ -n $pid ]] && kill "$pid" 2>/dev/null
  done
}
on_exit stop_services

read_back() {  # read_back ARGS...: the reader, bounded
  timeout 60 /usr/bin/python3 "$reader" "$@"
}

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
  run "$key = \"eds:$value\""$'\ntimezone = "Asia/Tokyo"' "$@"
  expect_status 0
  expect_err ""
  after=$(read_back sources)
  [[ $after == "$(counts_plus_one "$before" "$uid" "$after")" ]] ||
    fail "not exactly one new item, in $uid:"$'\n'"$before"$'\n'"->"$'\n'"$after"
  items=$(read_back items "$uid" "$subject")
  expect_equal "read back" "$items" "$expected"$'\n--'
  rm -f "$work"/vdir/*/*.ics
  run "calendar = \"$work/vdir/calendar\""$'\n'"tasks = \"$work/vdir/tasks\""$'\ntimezone = "Asia/Tokyo"' "$@"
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
  run "$configuration" "$@"
  expect_status 1
  expect_err "$(failed_with "$reason")"
  [[ $(read_back sources) == "$before" ]] || fail "something was stored"
  end_case
}

refused no_such_source 'calendar = "eds:Nowhere"' 'no calendar whose name or UID is "Nowhere"' 202701151430 迷子
refused task_list_as_calendar 'calendar = "eds:Chores"' '"Chores" is a task list, not a calendar' 202701151430 迷子
refused calendar_as_task_list 'tasks = "eds:quillmark-work"' '"quillmark-work" is a calendar, not a task list' \
  /t 20270115 迷子
# The contacts' birthdays are a calendar that takes no items.
refused read_only_source 'calendar = "eds:birthdays"' \
  'calendar "Birthdays & Anniversaries" refused the item: Cannot create calendar object: Permission denied' 20270115 迷子

if ((failures)); then
  echo "(the session bus and evolution-data-server said:)"
  grep -v 'Failed to set fd limit' "$work/session.log" | tail -20
fi
finish_cases
