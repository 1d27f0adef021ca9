#!/usr/bin/env bash
# The tool through evolution-data-server to a CalDAV server (Radicale on 127.0.0.1): an item
# in a zone that is UTC at all times arrives as UTC times, without a TZID; a server out of reach
# is said so, not called a refusal, while a client holds the calendar open (evolution-data-server
# then tries the server at once); with nothing holding it open evolution-data-server keeps the
# item (status 0) and uploads it when a program opens the calendar with the server back, and that
# item, as the server gives it back, still has the fingerprint that its save gave (it is removed
# through the store module, tools/store_probe.cpp). A calendar whose server evolution-data-server
# has never reached counts as read-only.
#
# The private evolution-data-server of eds_session.sh; its CalDAV sources are files of the
# registry's folder, written before it starts. Radicale keeps its collections in $work, accepts
# anyone and lets everyone write. Every wait is bounded; what the script starts is stopped by
# process id.
# Usage: eds_caldav_test.sh PATH/TO/quillmark
source "$(dirname "$0")/../support/harness.sh"
source "$(dirname "$0")/eds_session.sh"
quillmark=$(realpath "$1")
store_probe=$(dirname "$quillmark")/store-probe
tool_command=("$quillmark")
require radicale

eds_environment

# Two ports free at once: both stay bound until both are printed, so they differ. Nobody listens
# on the second.
read -r port closed_port < <(/usr/bin/python3 -c '
import socket
sockets = [socket.socket(), socket.socket()]
for s in sockets:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in sockets))')
[[ -n $port && -n $closed_port ]] || give_up "no free ports"
base=http://127.0.0.1:$port
printf '[all]\nuser: .*\ncollection: .*\npermissions: RrWw\n' >"$work/rights"

server_pid=""
start_server() {
  radicale --config "" --server-hosts "127.0.0.1:$port" --storage-filesystem-folder "$work/radicale" \
    --auth-type none --rights-type from_file --rights-file "$work/rights" --logging-level warning \
    >>"$work/radicale.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do  # at most about 20 seconds
    kill -0 "$server_pid" 2>/dev/null || break
    timeout 5 /usr/bin/python3 "$e2e_dir/caldav_items.py" ready "$base/" 2>/dev/null && return 0
    sleep 0.2
  done
  give_up "Radicale did not answer on port $port: $(cat "$work/radicale.log")"
}
stop_server() {
  stop_process "$server_pid"
  server_pid=""
}
on_exit stop_server

caldav() { timeout 60 /usr/bin/python3 "$e2e_dir/caldav_items.py" "$@"; }

# hold: the calendar held open by eds_items.py, its process (timeout's) $holder, until stopped
# by that id; fails when it does not say so within about 10 seconds.
holder=""
on_exit 'stop_process "$holder"'
hold() {
  timeout 60 /usr/bin/python3 "$e2e_dir/eds_items.py" hold quillmark-remote >"$work/held" 2>&1 &
  holder=$!
  for _ in $(seq 100); do grep -q held "$work/held" && return 0; sleep 0.1; done
  fail "the calendar is not held open: $(cat "$work/held")"
  return 1
}

# caldav_source UID NAME PORT: a CalDAV calendar of the registry at 127.0.0.1:PORT.
caldav_source() {
  cat >"$XDG_CONFIG_HOME/evolution/sources/$1.source" <<SOURCE
[Data Source]
DisplayName=$2
Enabled=true
Parent=caldav-stub

[Calendar]
BackendName=caldav

[Authentication]
Host=127.0.0.1
Port=$3
Method=none
User=quillmark

[Security]
Method=none

[WebDAV Backend]
ResourcePath=/quillmark/calendar/

[Offline]
StaySynchronized=true

[Refresh]
Enabled=false
SOURCE
}
caldav_source quillmark-remote Remote "$port"
caldav_source quillmark-nowhere Nowhere "$closed_port"

start_case setup
start_server
caldav mkcalendar "$base/quillmark/calendar/" quillmark - VEVENT Remote || give_up "no calendar on the server"
start_session_bus
end_case

# run CONFIG ARGS...: the tool with this configuration; leaves status and err.
run() {
  printf '%s\n' "$1" >"$config"
  shift
  run_tool --timeout 60 -- "$@" </dev/null
}
server_lines() { caldav lines "$base/quillmark/calendar/" quillmark -; }

# With the zone Etc/UTC the times reach the server as UTC times: evolution-data-server wrote
# DTSTART;TZID=Etc/UTC:…Z of an item in that zone, which no reader accepts.
start_case utc_item
run $'calendar = "eds:Remote"\ntimezone = "Etc/UTC"' 202701251430-1600 UTCの会議
expect_status 0
expect_err ""
expect_equal "on the server" "$(server_lines | grep -e '^DTSTART' -e '^DTEND' -e TZID -e VTIMEZONE)" \
  $'DTSTART:20270125T143000Z\nDTEND:20270125T160000Z'
end_case

# A calendar whose server evolution-data-server has never reached is read-only to it.
start_case never_reached
run 'calendar = "eds:Nowhere"' 20270126 届かない
expect_status 1
expect_err "$(failed_with 'calendar "Nowhere" is read-only')"
expect_equal "stored" "$(read_back uids quillmark-nowhere 届かない)" ""
end_case

# While a client holds the calendar open, evolution-data-server sends a new item to the server
# at once; a server that is not there is out of reach, and nothing is stored.
start_case server_out_of_reach
hold
stop_server
run 'calendar = "eds:Remote"' 20270127 届かない会議
stop_process "$holder"
holder=""
expect_status 1
expect_err "$(failed_with 'calendar "Remote" could not reach its server: Cannot create calendar object: Could not connect to 127.0.0.1: Connection refused')"
expect_equal "stored" "$(read_back uids quillmark-remote 届かない会議)" ""
end_case

# With nothing holding the calendar open (the services started afresh), evolution-data-server
# keeps the item for the server: stored. Once the server is back and a program opens the calendar
# (not before: evolution-data-server does not send it by itself), the server has it; what a
# save's fingerprint says of the item holds for the server's copy too.
start_case kept_for_the_server
stop_services
run 'calendar = "eds:Remote"' 20270128 後で送る会議
expect_status 0
expect_err ""
saved=$(timeout 60 "$store_probe" save eds:Remote probe-later 後で送る見本)
expect_equal "the probe's save" "$(sed -n 's/^outcome //p' <<<"$saved")" Stored
expect_equal "kept" "$(read_back uids quillmark-remote 後で送る会議 | wc -l)" 1
start_server
hold
read_back refresh quillmark-remote
for _ in $(seq 100); do
  [[ $(server_lines | grep -c -e '^SUMMARY:後で送る会議' -e '^SUMMARY:後で送る見本') == 2 ]] && break
  sleep 0.2
done
expect_equal "on the server" "$(server_lines | grep -e '^SUMMARY:後で送る' | sort)" \
  $'SUMMARY:後で送る会議\nSUMMARY:後で送る見本'
expect_equal "removed" \
  "$(timeout 60 "$store_probe" remove eds probe-later quillmark-remote "$(sed -n 's/^fingerprint //p' <<<"$saved")")" \
  $'outcome Removed\nfailure '
for _ in $(seq 100); do server_lines | grep -q '^UID:probe-later' || break; sleep 0.2; done
server_lines | grep -q '^UID:probe-later' && fail "still on the server"
stop_process "$holder"
holder=""
end_case

show_session_log
finish_cases
