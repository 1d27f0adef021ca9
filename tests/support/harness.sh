# The case harness of the end-to-end and install scripts. A script sources it first:
#   source "$(dirname "$0")/../support/harness.sh"
# and ends with `finish_cases` (its status is the script's). Sourcing sets `set -u`, makes the
# scratch directory $work (removed on exit), points XDG_STATE_HOME into it (the history of stored
# items is never the developer's), unsets DISPLAY, WAYLAND_DISPLAY and QUILLMARK_DIALOGS (no run
# opens a window or sends a notification on the developer's desktop: a test that wants one passes
# its own display), names tests/e2e/ as $e2e_dir (its readers and helpers) and counts failures
# per case; a command that does not exist fails the case it is named in.
#
# Cases
#   start_case NAME        a case begins; failures until end_case are its own. It makes the
#                          case's own empty directory $data, for the tool's data home
#   end_case               the case ends; it passed when it failed nothing
#   fail MESSAGE...        prints "FAIL: NAME: MESSAGE" and counts a failure of the case
#   give_up MESSAGE...     fail, print the summary and end the script with status 1 (for a
#                          setup that the cases after it cannot do without)
#   require COMMAND...     give_up unless every COMMAND is installed
#   on_exit COMMAND        runs COMMAND (a string for eval) on exit, before $work is removed,
#                          last registered first: stopping what the script started
#   start_bus LOG [OPTION...]
#                          starts a private session bus (dbus-daemon --session with OPTIONs,
#                          e.g. --address= or --config-file=), what it says into LOG: its address
#                          in bus_address (not exported), its process id in bus_pid, stopped by
#                          that id on exit; gives up when it gives no address within 10 seconds
#   bare_bus_config FILE   writes FILE, the configuration of a private session bus
#                          (dbus-daemon, dbus-run-session) on which nothing can be started: it
#                          listens in $XDG_RUNTIME_DIR and has an empty service folder of its own
#   stop_process PID       stops the process PID that the script started in the background:
#                          TERM, KILL when it has not ended within 5 seconds, then reaps it.
#                          Nothing when PID is empty
#   finish_cases           prints "P passed, F failed"; status 0 when nothing failed
#
# Running the tool
#   tool_command           the array that run_tool runs, set by the script: the binary,
#                          behind what starts it (e.g. tool_command=(faketime "$now" "$1"))
#   run_tool [--env VAR=VALUE]... [--stdin TEXT] [--timeout SECONDS] [--background] [--] ARGS...
#                          runs tool_command with ARGS; --env adds VAR=VALUE to its environment
#                          (later ones win), --stdin gives it TEXT on a pipe (else it reads the
#                          caller's standard input: `run_tool ... </dev/zero`), --timeout stops it
#                          after SECONDS (SIGKILL 5 s later). Leaves status, out and err (its
#                          standard output and error, without trailing line feeds).
#                          With --background it is started and left running as $tool_pid (killed
#                          on exit); wait_tool then waits for it and leaves status, out and err.
#
# Checks (each fails the case with what came and what was wanted)
#   expect_status N        the status of the last run
#   expect_err TEXT        its standard error, whole
#   expect_equal WHAT ACTUAL WANTED
#   expect_items [--reader SCRIPT] COLLECTION LINES
#                          what the reader (tests/e2e/ics_fields.py unless SCRIPT, a file of
#                          tests/e2e/, names another) prints for the collection: a directory, or a
#                          name below the case's $data/quillmark/ ("" when there is none).
set -u
harness_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
e2e_dir=$(cd "$harness_dir/../e2e" && pwd)
work=$(mktemp -d)
export XDG_STATE_HOME=$work/state
unset DISPLAY WAYLAND_DISPLAY QUILLMARK_DIALOGS
failures=0
passes=0
case_name=setup
case_failures=0
cases_started=0
data=""
tool_command=()
tool_pid=""
harness_exits=()

on_exit() { harness_exits=("$1" "${harness_exits[@]}"); }
harness_exit() {
  local command
  [[ -n $tool_pid ]] && kill "$tool_pid" 2>/dev/null
  for command in "${harness_exits[@]}"; do eval "$command"; done
  rm -rf "$work"
}
trap harness_exit EXIT
trap 'exit 1' INT TERM

# stop_process PID: TERM, at most 5 seconds for the process to end, then KILL; reaped.
start_bus() {
  local log=$1
  shift
  rm -f "$work/bus.address"
  dbus-daemon --session --nofork --print-address=3 "$@" 3>"$work/bus.address" >"$log" 2>&1 &
  bus_pid=$!
  on_exit 'stop_process "$bus_pid"'
  for _ in $(seq 100); do [[ -s $work/bus.address ]] && break; sleep 0.1; done
  [[ -s $work/bus.address ]] || give_up "dbus-daemon gave no address: $(cat "$log")"
  bus_address=$(head -1 "$work/bus.address")
}

bare_bus_config() {
  mkdir -p "$work/no-services"
  cat >"$1" <<CONF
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
}

stop_process() {
  [[ -n ${1:-} ]] || return 0
  kill "$1" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  return 0
}

# A command the script names but that does not exist (a helper renamed) fails the case instead of
# passing on the status of the run before it. bash calls this in a subshell, so the failure is
# counted through a file that end_case and finish_cases read.
command_not_found_handle() {
  echo "FAIL: $case_name: no command $1 (line ${BASH_LINENO[0]})"
  echo "$1" >>"$work/commands-not-found"
  return 127
}
missing_counted=0
count_missing_commands() {
  local missing=0
  [[ -f $work/commands-not-found ]] && missing=$(wc -l <"$work/commands-not-found")
  failures=$((failures + missing - missing_counted))
  missing_counted=$missing
}

fail() {
  echo "FAIL: $case_name: $*"
  failures=$((failures + 1))
}
start_case() {
  case_name=$1 case_failures=$failures cases_started=$((cases_started + 1))
  data=$work/case-$cases_started
  mkdir -p "$data"
}
end_case() {
  count_missing_commands
  [[ $failures == "$case_failures" ]] && passes=$((passes + 1))
}

finish_cases() {
  count_missing_commands
  echo "$passes passed, $failures failed"
  [[ $failures == 0 ]]
}
give_up() {
  fail "$@"
  finish_cases
  exit 1
}
require() {
  local command
  for command in "$@"; do
    command -v "$command" >/dev/null || give_up "$command is not installed (scripts/install-deps.sh)"
  done
}

run_tool() {
  local environment=() input="" has_input=0 limit="" background=0 command=()
  while (($#)); do
    case $1 in
      --env) environment+=("$2"); shift 2 ;;
      --stdin) input=$2 has_input=1; shift 2 ;;
      --timeout) limit=$2; shift 2 ;;
      --background) background=1; shift ;;
      --) shift; break ;;
      *) break ;;
    esac
  done
  [[ -n $limit ]] && command+=(timeout -k 5 "$limit")
  ((${#environment[@]})) && command+=(env "${environment[@]}")
  command+=("${tool_command[@]}" "$@")
  if ((background)); then
    if ((has_input)); then
      "${command[@]}" < <(printf '%s' "$input") >"$work/out" 2>"$work/err" &
    else
      "${command[@]}" >"$work/out" 2>"$work/err" &
    fi
    tool_pid=$!
    return 0
  fi
  if ((has_input)); then
    printf '%s' "$input" | "${command[@]}" >"$work/out" 2>"$work/err"
  else
    "${command[@]}" >"$work/out" 2>"$work/err"
  fi
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

wait_tool() {
  wait "$tool_pid"
  status=$?
  tool_pid=""
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

expect_status() { [[ $status == "$1" ]] || fail "status $status, wanted $1 (stderr: $err)"; }
expect_err() { [[ $err == "$1" ]] || fail "stderr:"$'\n'"$err"$'\n'"wanted:"$'\n'"$1"; }
expect_equal() { [[ $2 == "$3" ]] || fail "$1:"$'\n'"$2"$'\n'"wanted:"$'\n'"$3"; }

expect_items() {
  local reader=ics_fields.py
  [[ $1 == --reader ]] && { reader=$2; shift 2; }
  local dir=$1 found=""
  [[ $dir == /* ]] || dir=$data/quillmark/$1
  [[ -d $dir ]] && found=$(/usr/bin/python3 "$e2e_dir/$reader" "$dir" 2>&1)
  [[ $found == "$2" ]] || fail "$1 holds:"$'\n'"$found"$'\n'"wanted:"$'\n'"$2"
}

# write_khal_config FILE CALENDAR ZONE DATABASE: a khal configuration with the one calendar
# CALENDAR, ISO dates, ZONE as its zone and its own DATABASE.
write_khal_config() {
  cat >"$1" <<KHAL
[calendars]
[[quillmark]]
path = $2
type = calendar
[locale]
timeformat = %H:%M
dateformat = %Y-%m-%d
longdateformat = %Y-%m-%d
datetimeformat = %Y-%m-%d %H:%M
longdatetimeformat = %Y-%m-%d %H:%M
local_timezone = $3
default_timezone = $3
[sqlite]
path = $4
KHAL
}
