#!/usr/bin/env bash
# End-to-end runs of the built tool against a real Akonadi (KDE's calendar store): items typed on
# the command line are read back through Akonadi's client library (akonadi-items, built from
# tests/e2e/akonadi_items.cpp) and, independently, from the file that Akonadi's iCal resource
# keeps, field by field (ical_item.py, python3-icalendar), and each carries the same fields as the
# file the vdir store writes for the same line; each run adds exactly one item, to the collection
# meant. A collection is named by its display name or its id, or is KOrganizer's default
# calendar. --undo takes items back through Akonadi, refuses one edited elsewhere before asking
# and drops one removed elsewhere. Failures (no session bus, a read-only collection, a name that
# matches none, no default among several, Akonadi that cannot be started, that does not start in
# time, a server that does not answer) give the two lines and status 1 and store nothing. A
# stopped Akonadi is started by the run, as KDE's programs start it.
#
# Everything runs with a private HOME and XDG directories and no display (Qt's offscreen
# platform); Akonadi runs on SQLite on a session bus of the test's own (a dbus-daemon), with
# three iCal resources made over D-Bus: "Personal" (KOrganizer's default calendar), "Tasks" and
# the read-only "Archive". Every run and wait is bounded; the bus and everything that owns a name
# on it are stopped by process id.
# Usage: akonadi_test.sh PATH/TO/quillmark
source "$(dirname "$0")/../support/harness.sh"
quillmark=$(realpath "$1")
akonadi_items=$(dirname "$quillmark")/akonadi-items
tool_command=("$quillmark")
require dbus-daemon dbus-send dbus-run-session akonadictl akonadi_control akonadiserver akonadi_ical_resource \
  /usr/bin/python3
[[ -x $akonadi_items ]] || give_up "no $akonadi_items (built with the store module)"

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
# No agent starts by itself (the default mail and contact resources, the migration agent): Akonadi
# runs the test's resources only.
export XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen AKONADI_DISABLE_AGENT_AUTOSTART=true
unset DBUS_SESSION_BUS_ADDRESS QUILLMARK_CONFIG TZ AKONADI_INSTANCE
mkdir -p "$HOME" "$XDG_CONFIG_HOME/akonadi" "$XDG_CONFIG_HOME/quillmark" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" \
  "$XDG_RUNTIME_DIR" "$work/calendars" "$work/vdir"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[%%General]\nDriver=QSQLITE\n' >"$XDG_CONFIG_HOME/akonadi/akonadiserverrc"
# The default resources of a first start (a calendar, an address book...) count as made already.
{
  echo '[ProcessedDefaults]'
  printf '%s=none\n' birthdaycalendar defaultaddressbook defaultcalendar defaultnotebook
} >"$XDG_CONFIG_HOME/akonadi-firstrunrc"
config=$XDG_CONFIG_HOME/quillmark/config.toml

# run_configured CONFIG ARGS...: the tool with CONFIG as its configuration file; leaves status,
# out and err.
run_configured() {
  printf '%s\n' "$1" >"$config"
  shift
  run_tool --timeout 60 -- "$@" </dev/null
}

# Whether PID runs: a process that ended is a zombie until reaped, and the processes that Akonadi
# starts detached are reaped by no process of the test's.
alive() { [[ -r /proc/$1/stat && $(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) != Z ]]; }

# stop PID: TERM, at most 5 seconds for the process to end, then KILL. Nothing when PID is empty.
stop() {
  [[ -n ${1:-} ]] || return 0
  kill "$1" 2>/dev/null
  for _ in $(seq 50); do alive "$1" || return 0; sleep 0.1; done
  kill -9 "$1" 2>/dev/null
  return 0
}

failed_with() { printf 'Quillmark: 登録に失敗しました。\nquillmark: akonadi: %s' "$1"; }

items() { timeout 60 "$akonadi_items" "$@"; }

# The newest history entry's field N (1: the format, 4: the UID, 6: the source, 8: the shown name).
newest() { tail -1 "$XDG_STATE_HOME/quillmark/history" | cut -f"$1"; }

# A bus on which nothing can be started: no service files.
bare_bus_config "$work/bare-bus.conf"
mkdir -p "$work/no-programs" "$work/slow-programs"

# on_bare_bus PATH ARGS...: the tool on a bus of its own where nothing can be started, with PATH;
# leaves status and err.
on_bare_bus() {
  local path=$1
  shift
  err=$(timeout 90 dbus-run-session --config-file="$work/bare-bus.conf" -- env PATH="$path" "$quillmark" "$@" 2>&1 \
    >/dev/null \
    </dev/null | grep -v -e '^dbus-daemon' -e 'Failed to set fd limit')
  status=${PIPESTATUS[0]}
}

start_case no_session_bus
run_configured 'calendar = "akonadi:"' 202701151430 迷子
expect_status 1
expect_err "$(failed_with 'no session bus (DBUS_SESSION_BUS_ADDRESS is not set)')"
end_case

# Neither akonadi_control on PATH nor a service file that starts it.
start_case cannot_be_started
printf 'calendar = "akonadi:"\n' >"$config"
on_bare_bus "$work/no-programs" 202701151430 迷子
expect_err "$(failed_with 'Akonadi is not running and cannot be started (is akonadi-server installed?)')"
end_case

# An akonadi_control that never starts the server: the run gives up after its bound of 10 seconds
# (its own line and status, not timeout's).
start_case does_not_start_in_time
printf '#!/bin/sh\necho $$ >"%s/slow.pid"\nexec sleep 120\n' "$work" >"$work/slow-programs/akonadi_control"
chmod +x "$work/slow-programs/akonadi_control"
on_exit 'stop "$(cat "$work/slow.pid" 2>/dev/null)"'
on_bare_bus "$work/slow-programs:$PATH" 202701151430 迷子
expect_err "$(failed_with 'Akonadi did not start within 10 seconds')"
[[ -s $work/slow.pid ]] || fail "akonadi_control was not started"
stop "$(cat "$work/slow.pid" 2>/dev/null)"
end_case

# The session bus of the other cases, and Akonadi on it.
start_bus "$work/session.log"
export DBUS_SESSION_BUS_ADDRESS=$bus_address

bus_call() { timeout 10 dbus-send --session --print-reply "$@" 2>/dev/null; }

# The process id of the bus name's owner; empty when none.
name_pid() {
  bus_call --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetConnectionUnixProcessID "string:$1" |
    awk '/uint32/ {print $2}'
}

# The process ids of every connection to the bus but the bus's own and this script's.
bus_pids() {
  local name
  for name in $(bus_call --dest=org.freedesktop.DBus / org.freedesktop.DBus.ListNames | grep -o '":[0-9.]*"' |
    tr -d '"'); do
    name_pid "$name"
  done | sort -u
}

# Stops Akonadi: akonadi_control first (it stops the server and the agents), then whatever still
# holds a connection to the bus, each by its process id.
stop_akonadi() {
  local pid
  stop "$(name_pid org.freedesktop.Akonadi.Control)"
  for pid in $(bus_pids); do stop "$pid"; done
  return 0
}
on_exit stop_akonadi

# Waits (at most 30 seconds) until Akonadi lists its collections.
wait_for_akonadi() {
  for _ in $(seq 60); do timeout 10 "$akonadi_items" collections >/dev/null 2>&1 && return 0; sleep 0.5; done
  return 1
}

# make_resource NAME FILE READ_ONLY: an iCal resource of Akonadi, holding FILE, whose collection
# is NAME; waits (at most 30 seconds) until Akonadi lists the collection.
make_resource() {
  local name=$1 file=$2 read_only=$3 id service
  printf 'BEGIN:VCALENDAR\r\nPRODID:-//test//EN\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n' >"$file"
  id=$(bus_call --dest=org.freedesktop.Akonadi.Control /AgentManager \
    org.freedesktop.Akonadi.AgentManager.createAgentInstance string:akonadi_ical_resource |
    sed -n 's/^ *string "\(.*\)"$/\1/p')
  [[ -n $id ]] || give_up "no iCal resource was made for $name"
  service=org.freedesktop.Akonadi.Resource.$id
  for _ in $(seq 100); do bus_call --dest="$service" /Settings org.kde.Akonadi.ICal.Settings.path >/dev/null && break
    sleep 0.1; done
  bus_call --dest="$service" /Settings org.kde.Akonadi.ICal.Settings.setPath "string:$file" >/dev/null
  bus_call --dest="$service" /Settings org.kde.Akonadi.ICal.Settings.setReadOnly "boolean:$read_only" >/dev/null
  bus_call --dest="$service" /Settings org.kde.Akonadi.ICal.Settings.save >/dev/null
  bus_call --dest="org.freedesktop.Akonadi.Agent.$id" / org.freedesktop.Akonadi.Resource.setName "string:$name" >/dev/null
  bus_call --dest="org.freedesktop.Akonadi.Agent.$id" / org.freedesktop.Akonadi.Agent.Control.reconfigure >/dev/null
  for _ in $(seq 60); do items collections | grep -q " $name\$" && return 0; sleep 0.5; done
  give_up "Akonadi does not list the collection $name: $(items collections)"
}

start_case akonadi
timeout 30 akonadictl start >>"$work/session.log" 2>&1
wait_for_akonadi || give_up "Akonadi did not start: $(tail -20 "$work/session.log")"
make_resource Personal "$work/calendars/personal.ics" false
make_resource Tasks "$work/calendars/tasks.ics" false
make_resource Archive "$work/calendars/archive.ics" true
collection_id() { items collections | awk -v name="$1" '$4 == name {print $1}'; }
personal=$(collection_id Personal) tasks=$(collection_id Tasks) archive=$(collection_id Archive)
[[ -n $personal && -n $tasks && -n $archive ]] || give_up "collections: $(items collections)"
# KOrganizer's default calendar.
printf '[Calendar]\nDefault Calendar=%s\n' "$personal" >"$XDG_CONFIG_HOME/korganizerrc"
end_case

# The file of each collection, by its name.
declare -A files=([Personal]=$work/calendars/personal.ics [Tasks]=$work/calendars/tasks.ics)

# Every collection's count of items, with one more in the collection named.
counts_plus_one() { awk -v name="$2" '{ if ($4 == name) $3 = $3 + 1; print }' <<<"$1"; }

# stored NAME CALENDAR TASKS COLLECTION EXPECTED ARGS...: with calendar = "akonadi:CALENDAR" and
# tasks = "akonadi:TASKS" the line goes into COLLECTION (a display name) as one item that reads
# EXPECTED (ical_item.py's line) through Akonadi and in the resource's file, and into no other
# collection; the history names it by the collection's and the item's ids and the collection's
# display name; the vdir store writes the same fields for the same line.
stored() {
  start_case "$1"
  local calendar=$2 tasks=$3 collection=$4 expected=$5 before after uid source read file_item
  shift 5
  before=$(items collections)
  run_configured "calendar = \"akonadi:$calendar\""$'\n'"tasks = \"akonadi:$tasks\""$'\ntimezone = "Asia/Tokyo"' "$@"
  expect_status 0
  expect_err ""
  after=$(items collections)
  [[ $after == "$(counts_plus_one "$before" "$collection")" ]] ||
    fail "not exactly one new item, in $collection:"$'\n'"$before"$'\n'"->"$'\n'"$after"
  uid=$(newest 4) source=$(newest 6)
  expect_equal "the history's store" "$(newest 2)" akonadi
  expect_equal "the history's shown name" "$(newest 8)" "$collection"
  expect_equal "the history's source" "$source" "$(items where "$uid")"
  read=$(items item "$uid" | /usr/bin/python3 "$e2e_dir/ical_item.py" - "$uid")
  expect_equal "read back through Akonadi" "$read" "$expected"
  # The resource writes its file a moment after it took the item.
  file=${files[$collection]}
  for _ in $(seq 100); do grep -q "$uid" "$file" && break; sleep 0.1; done
  file_item=$(/usr/bin/python3 "$e2e_dir/ical_item.py" "$file" "$uid")
  expect_equal "read back from the resource's file" "$file_item" "$expected"
  rm -f "$work"/vdir/*.ics
  run_configured "calendar = \"$work/vdir\""$'\n'"tasks = \"$work/vdir\""$'\ntimezone = "Asia/Tokyo"' "$@"
  expect_equal "the vdir store's item" "$(/usr/bin/python3 "$e2e_dir/ics_fields.py" "$work/vdir")" "$expected"
  end_case
}

# A timed appointment in a zone, with a reminder 15 minutes before; KOrganizer's default calendar.
stored timed "" Tasks Personal \
  "VEVENT summary=会議 location=第3会議室 start=2027-01-15T14:30:00+09:00 end=2027-01-15T16:00:00+09:00 alarm=-1 day, 23:45:00" \
  /a:on 202701151430-1600 会議@第3会議室
# All-day items are dates; the end is the day after the last.
stored all_day "" Tasks Personal "VEVENT summary=健康診断 start=2027-01-20 end=2027-01-21" 20270120 健康診断
stored several_days Personal Tasks Personal "VEVENT summary=出張 location=大阪 start=2027-02-01 end=2027-02-04" \
  20270201-0203 出張@大阪
# A task's reminder is 08:00 on its due day in the zone: 23:00 UTC the day before.
stored task_with_reminder "" Tasks Tasks "VTODO summary=報告書 due=2027-02-10 alarm=2027-02-09T23:00:00+00:00" \
  /t /a:on 20270210 報告書
stored task_with_start "" Tasks Tasks "VTODO summary=準備 start=2027-03-01 due=2027-03-05" /t 20270301-0305 準備
# Collections by id.
stored calendar_by_id "$personal" Tasks Personal \
  "VEVENT summary=面談 start=2027-04-01T09:00:00+09:00 end=2027-04-01T10:00:00+09:00" 202704010900-1000 面談
stored tasks_by_id "" "$tasks" Tasks "VTODO summary=掃除" /t 掃除

# Without KOrganizer's default calendar, "akonadi:" is the one writable collection of the kind,
# and there are two: the line names them all.
start_case no_default_among_several
mv "$XDG_CONFIG_HOME/korganizerrc" "$work/korganizerrc"
before=$(items collections)
run_configured 'calendar = "akonadi:"' 202701151430 迷子
expect_status 1
expect_err "$(failed_with 'KOrganizer has no default calendar and more than one Akonadi collection takes this kind of item: name one (collections: "Archive", "Personal", "Tasks")')"
expect_equal "collections" "$(items collections)" "$before"
mv "$work/korganizerrc" "$XDG_CONFIG_HOME/korganizerrc"
end_case

# refused NAME CONFIG REASON ARGS...: the run fails with REASON and stores nothing.
refused() {
  start_case "$1"
  local settings=$2 reason=$3 before
  shift 3
  before=$(items collections)
  run_configured "$settings" "$@"
  expect_status 1
  expect_err "$(failed_with "$reason")"
  expect_equal "collections" "$(items collections)" "$before"
  end_case
}
refused read_only 'calendar = "akonadi:Archive"' 'collection "Archive" is read-only' 202701151430 迷子
refused no_such_collection 'calendar = "akonadi:Nowhere"' \
  'no Akonadi collection for appointments whose name or id is "Nowhere" (collections: "Archive", "Personal", "Tasks")' \
  202701151430 迷子
refused no_such_task_list 'tasks = "akonadi:Nowhere"' \
  'no Akonadi collection for tasks whose name or id is "Nowhere" (collections: "Archive", "Personal", "Tasks")' \
  /t 迷子

# --undo takes the newest item back through Akonadi, after the question.
start_case undo
run_configured 'calendar = "akonadi:Personal"' 202705011000-1100 取り消し
expect_status 0
uid=$(newest 4)
items where "$uid" >/dev/null || fail "not stored"
run_tool --stdin $'y\n' --timeout 60 -- --undo
expect_status 0
items where "$uid" >/dev/null 2>&1 && fail "still in Akonadi after --undo"
for _ in $(seq 100); do grep -q "$uid" "${files[Personal]}" || break; sleep 0.1; done
grep -q "$uid" "${files[Personal]}" && fail "still in the resource's file"
[[ $(newest 4) != "$uid" ]] || fail "still in the history"
end_case

# An item edited in another program since is refused before the question, and kept.
start_case undo_edited_elsewhere
run_configured 'calendar = "akonadi:Personal"' 202705021000-1100 編集前
uid=$(newest 4)
items edit "$uid" 編集後 || fail "could not edit the item"
run_tool --stdin $'y\n' --timeout 60 -- --undo
expect_status 1
expect_err "quillmark: the appointment \"編集前\" in Personal was changed since it was stored (it was \"編集前\", 2027/05/02 10:00; it is now \"編集後\", 2027/05/02 10:00), and stays; its entry was dropped from the history"
items where "$uid" >/dev/null || fail "the edited item is gone"
end_case

start_case undo_removed_elsewhere
run_configured 'tasks = "akonadi:Tasks"' /t 20270503 消えた
uid=$(newest 4)
items remove "$uid" || fail "could not remove the item"
run_tool --stdin $'y\n' --timeout 60 -- --undo
expect_status 1
expect_err "quillmark: the task \"消えた\" in Tasks is no longer there; its entry was dropped from the history"
end_case

# A server that takes no connection (stopped): the run gives up by itself within its bound.
start_case server_not_answering
server=$(name_pid org.freedesktop.Akonadi)
[[ -n $server ]] || fail "no Akonadi server on the bus"
kill -STOP "$server"
run_configured 'calendar = "akonadi:Personal"' 202705041000 応答なし
kill -CONT "$server"
expect_status 1
expect_err "$(failed_with 'no answer within 10 seconds (listing the collections)')"
end_case

# Akonadi stopped: the run starts it as KDE's programs do, then stores.
start_case started_by_the_run
stop_akonadi
[[ -z $(name_pid org.freedesktop.Akonadi.Control) ]] || fail "Akonadi still runs"
run_configured 'calendar = "akonadi:"'$'\ntimezone = "Asia/Tokyo"' 202705051000-1100 起動
expect_status 0
expect_err ""
uid=$(newest 4)
read=$(items item "$uid" | /usr/bin/python3 "$e2e_dir/ical_item.py" - "$uid")
expect_equal "read back through Akonadi" "$read" \
  "VEVENT summary=起動 start=2027-05-05T10:00:00+09:00 end=2027-05-05T11:00:00+09:00"
end_case

if ((failures)); then
  echo "(the session bus and Akonadi said:)"
  tail -20 "$work/session.log"
fi
finish_cases
