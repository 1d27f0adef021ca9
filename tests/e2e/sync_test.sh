#!/usr/bin/env bash
# An appointment and a task typed here reach a real CalDAV server and come back unchanged.
#
# Radicale on 127.0.0.1, on a free port, with its storage in a temporary directory and password
# authentication from an htpasswd file made here; vdirsyncer with a temporary configuration and
# status directory pairs a vdir with the server. The built tool writes into the vdir's
# collections (through its configuration file), vdirsyncer syncs, and the items are fetched from
# the server with CalDAV requests of this test's own and checked field by field, the time zone
# included. A second, empty vdir synced from the server then receives both items unchanged.
# On a fresh server with no calendars the README's steps are followed: collections made locally
# with mkdir, created on the server by discover, an item carried there.
# The server is stopped by its process id on every path; every wait is bounded; a missing tool
# fails the test.
# Usage: sync_test.sh PATH/TO/quillmark
source "$(dirname "$0")/../support/harness.sh"
tool_command=("$1")
server_pid=
stop_server() {
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
}
on_exit stop_server

require radicale vdirsyncer /usr/bin/python3
/usr/bin/python3 -c 'import icalendar' 2>/dev/null || give_up "python3-icalendar is not installed"

# A free port: the system picks one for a socket of ours, which is closed before the server binds.
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
user=quillmark password=pass-$RANDOM$RANDOM
fresh_user=fresh
printf '%s:%s\n' "$user" "$password" "$fresh_user" "$password" >"$work/users"
mkdir -p "$work/radicale"
radicale --config "" --server-hosts "127.0.0.1:$port" --storage-filesystem-folder "$work/radicale" \
  --auth-type htpasswd --auth-htpasswd-filename "$work/users" --auth-htpasswd-encryption plain \
  --rights-type owner_only --logging-level warning >"$work/radicale.log" 2>&1 &
server_pid=$!
base=http://127.0.0.1:$port
ready=0
for _ in $(seq 100); do  # at most about 20 seconds
  kill -0 "$server_pid" 2>/dev/null || break
  if timeout 5 /usr/bin/python3 "$e2e_dir/caldav_items.py" ready "$base/" 2>/dev/null; then ready=1; break; fi
  sleep 0.2
done
((ready)) || give_up "Radicale did not answer on port $port: $(cat "$work/radicale.log")"

caldav() { timeout 60 /usr/bin/python3 "$e2e_dir/caldav_items.py" "$@"; }

# The user's calendars on the server, as a phone would have made them.
caldav mkcalendar "$base/$user/calendar/" "$user" "$password" VEVENT Personal || give_up "no calendar on the server"
caldav mkcalendar "$base/$user/tasks/" "$user" "$password" VTODO ToDo || give_up "no task list on the server"

# vdirsyncer: CONFIG_NAME VDIR writes a configuration pairing VDIR with the server's collections.
sync_config() {
  mkdir -p "$2" "$work/status-$1"
  cat >"$work/$1.conf" <<EOF
[general]
status_path = "$work/status-$1/"

[pair phone]
a = "local"
b = "server"
collections = ["from b"]
metadata = ["displayname"]
conflict_resolution = "b wins"

[storage local]
type = "filesystem"
path = "$2/"
fileext = ".ics"

[storage server]
type = "caldav"
url = "$base/"
username = "$user"
password = "$password"
EOF
}
vdirsyncer_run() {  # vdirsyncer_run CONFIG_NAME COMMAND...: bounded, answers yes to creating collections
  local name=$1
  shift
  yes 2>/dev/null | timeout 120 vdirsyncer -c "$work/$name.conf" "$@" >"$work/vdirsyncer.log" 2>&1 ||
    give_up "vdirsyncer $*: $(cat "$work/vdirsyncer.log")"
}

start_case discover
sync_config first "$work/calendars"
vdirsyncer_run first discover
vdirsyncer_run first sync
[[ -d $work/calendars/calendar && -d $work/calendars/tasks ]] ||
  give_up "discover made no local collections: $(ls -A "$work/calendars")"
end_case

# The tool writes into the synced collections, in the local zone (TZ names Asia/Tokyo).
start_case store
mkdir -p "$work/home/config/quillmark"
cat >"$work/home/config/quillmark/config.toml" <<EOF
calendar = "$work/calendars/calendar"
tasks = "$work/calendars/tasks"
EOF
before=$(ls -A "$work/calendars/calendar" "$work/calendars/tasks")
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data TZ=Asia/Tokyo
unset QUILLMARK_CONFIG
run_tool /a:on 202406121430-1600 定例会議（第3回）@本社3F会議室
((status == 0)) || fail "appointment: $err"
run_tool /t /a:on 20240615 報告書を提出
((status == 0)) || fail "task: $err"
[[ ! -e $work/home/data ]] || fail "the default collections were made"
after=$(ls -A "$work/calendars/calendar" "$work/calendars/tasks")
[[ $(diff <(echo "$before") <(echo "$after") | grep -c '^>') == 2 ]] ||
  fail "not exactly the two items were added:"$'\n'"$after"
end_case

start_case sync
vdirsyncer_run first sync
# The display names travel from the server; the tool wrote none into the collections.
vdirsyncer_run first metasync
[[ $(cat "$work/calendars/calendar/displayname") == Personal ]] || fail "displayname: $(ls -A "$work/calendars/calendar")"
end_case

# What the server holds, fetched with our own requests.
start_case server_calendar
calendar=$(caldav fetch "$base/$user/calendar/" "$user" "$password") || give_up "fetch: $calendar"
expect_lines() {  # expect_lines TEXT LINE...: every line is one of TEXT's lines
  local text=$1 line
  shift
  for line in "$@"; do
    grep -qxF -- "$line" <<<"$text" || fail "no line '$line' in:"$'\n'"$text"
  done
}
expect_lines "$calendar" "BEGIN:VTIMEZONE" "TZID:Asia/Tokyo" "TZOFFSETTO:+0900" "BEGIN:VEVENT" \
  "SUMMARY:定例会議（第3回）" "LOCATION:本社3F会議室" \
  "DTSTART;TZID=Asia/Tokyo:20240612T143000" "DTEND;TZID=Asia/Tokyo:20240612T160000" \
  "BEGIN:VALARM" "ACTION:DISPLAY" "DESCRIPTION:定例会議（第3回）" "TRIGGER:-PT15M" "END:VALARM"
[[ $(grep -c '^BEGIN:VEVENT$' <<<"$calendar") == 1 ]] || fail "not one event on the server"
stamp=$(grep '^DTSTAMP:' <<<"$calendar" | cut -d: -f2)
[[ $stamp =~ ^[0-9]{8}T[0-9]{6}Z$ ]] || fail "DTSTAMP: $stamp"
expect_lines "$calendar" "CREATED:$stamp" "LAST-MODIFIED:$stamp"
[[ $(grep '^UID:' <<<"$calendar") =~ ^UID:[0-9a-f-]{36}$ ]] || fail "UID: $(grep '^UID:' <<<"$calendar")"
[[ $calendar != *freeassociation* ]] || fail "libical's zone prefix went to the server"
end_case

start_case server_tasks
tasks=$(caldav fetch "$base/$user/tasks/" "$user" "$password") || give_up "fetch: $tasks"
expect_lines "$tasks" "BEGIN:VTODO" "SUMMARY:報告書を提出" "STATUS:NEEDS-ACTION" "DUE;VALUE=DATE:20240615" \
  "BEGIN:VALARM" "ACTION:DISPLAY" "TRIGGER;VALUE=DATE-TIME:20240614T230000Z" "END:VALARM"
[[ $(grep -c '^BEGIN:VTODO$' <<<"$tasks") == 1 ]] || fail "not one task on the server"
[[ $tasks != *VTIMEZONE* ]] || fail "a task of dates carries a zone"
stamp=$(grep '^DTSTAMP:' <<<"$tasks" | cut -d: -f2)
expect_lines "$tasks" "CREATED:$stamp" "LAST-MODIFIED:$stamp"
end_case

# The server's items are the items written here, property for property.
start_case server_unchanged
written=$(caldav dump "$work/calendars/calendar")
[[ $calendar == "$written" ]] || fail "server and vdir differ:"$'\n'"$(diff <(echo "$written") <(echo "$calendar"))"
written=$(caldav dump "$work/calendars/tasks")
[[ $tasks == "$written" ]] || fail "server and vdir differ:"$'\n'"$(diff <(echo "$written") <(echo "$tasks"))"
end_case

# A second device: an empty vdir synced from the server receives both items unchanged.
start_case second_vdir
sync_config second "$work/second"
vdirsyncer_run second discover
vdirsyncer_run second sync
# A name of the tool's own default collection against the server's: the server's wins.
printf 'Quillmark calendar' >"$work/second/calendar/displayname"
vdirsyncer_run second metasync
[[ $(cat "$work/second/calendar/displayname") == Personal ]] || fail "metasync: $(cat "$work/second/calendar/displayname")"
second=$(caldav dump "$work/second/calendar")
[[ $second == "$(caldav dump "$work/calendars/calendar")" ]] || fail "the second calendar differs:"$'\n'"$second"
second=$(caldav dump "$work/second/tasks")
[[ $second == "$(caldav dump "$work/calendars/tasks")" ]] || fail "the second task list differs:"$'\n'"$second"
for name in $(cd "$work/calendars" && ls calendar/*.ics tasks/*.ics); do
  [[ -f $work/second/$name ]] || fail "$name is not in the second vdir under its own name"
done
end_case

# A fresh server holds no calendar: discover finds nothing to pair until the collections exist.
# Made locally with mkdir, discover creates them on the server (README, sync steps).
start_case fresh_server
mkdir -p "$work/fresh" "$work/status-fresh"
cat >"$work/fresh.conf" <<EOF
[general]
status_path = "$work/status-fresh/"

[pair phone]
a = "phone_local"
b = "phone_server"
collections = ["from a", "from b"]
metadata = ["displayname", "color"]
conflict_resolution = "b wins"

[storage phone_local]
type = "filesystem"
path = "$work/fresh/"
fileext = ".ics"

[storage phone_server]
type = "caldav"
url = "$base/"
username = "$fresh_user"
password = "$password"
EOF
vdirsyncer_run fresh discover
[[ -z $(ls -A "$work/fresh") ]] || fail "discover made local collections: $(ls -A "$work/fresh")"
mkdir -p "$work/fresh/personal" "$work/fresh/tasks"
vdirsyncer_run fresh discover
printf 'calendar = "%s"\ntasks = "%s"\n' "$work/fresh/personal" "$work/fresh/tasks" >"$work/fresh.toml"
run_tool --env QUILLMARK_CONFIG="$work/fresh.toml" 202406121430-1600 Review
((status == 0)) || fail "appointment: $err"
run_tool --env QUILLMARK_CONFIG="$work/fresh.toml" /t 20240615 Report
((status == 0)) || fail "task: $err"
vdirsyncer_run fresh sync
fresh=$(caldav fetch "$base/$fresh_user/personal/" "$fresh_user" "$password") || fail "no calendar on the server: $fresh"
expect_lines "$fresh" "SUMMARY:Review" "DTSTART;TZID=Asia/Tokyo:20240612T143000"
fresh=$(caldav fetch "$base/$fresh_user/tasks/" "$fresh_user" "$password") || fail "no task list on the server: $fresh"
expect_lines "$fresh" "SUMMARY:Report" "DUE;VALUE=DATE:20240615"
end_case

finish_cases
