#!/usr/bin/env bash
# The installer's wait for apt's locks (scripts/wait-for-apt-locks.sh), against the four lock
# files laid out in a scratch tree as apt has them and each held as apt holds it: an fcntl write
# lock on the whole file (Python's lockf, F_SETLK). The holder keeps its lock until the case lets
# it go, so no case depends on how long anything takes: the wait must say what it waits for, go
# on waiting while the lock is held, and end with status 0 once it is released; held past its
# bound, it gives up with status 1. A --timeout that is not digits is a usage error (status 2).
# Usage: wait_for_apt_locks_test.sh SOURCE_DIR
source "$(dirname "$0")/../support/harness.sh"
source_dir=$1
wait_script=$source_dir/scripts/wait-for-apt-locks.sh
require lslocks /usr/bin/python3

locks=(var/lib/dpkg/lock-frontend var/lib/dpkg/lock var/lib/apt/lists/lock var/cache/apt/archives/lock)
paths=()
for lock in "${locks[@]}"; do
  mkdir -p "$work/${lock%/*}"
  touch "$work/$lock"
  paths+=("$work/$lock")
done

holder_pid="" waiter_pid=""
stop_started() {
  local pid
  for pid in $holder_pid $waiter_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  holder_pid="" waiter_pid=""
}
on_exit stop_started

# hold FILE: a process that locks FILE as apt does and keeps the lock until $work/release
# exists (at most 60 s); returns once the lock is taken.
hold() {
  rm -f "$work/release" "$work/held"
  /usr/bin/python3 - "$1" "$work/held" "$work/release" <<'EOF' &
import fcntl, os, sys, time
lock = open(sys.argv[1], "r+")
fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
open(sys.argv[2], "w").close()
for _ in range(600):
    if os.path.exists(sys.argv[3]):
        break
    time.sleep(0.1)
EOF
  holder_pid=$!
  for _ in $(seq 100); do
    [[ -e $work/held ]] && return 0
    sleep 0.1
  done
  give_up "the lock on $1 was not taken"
}

# Waits (at most 30 s) until the waiter's standard error holds $1; fails otherwise.
await_line() {
  for _ in $(seq 300); do
    grep -qF -- "$1" "$work/wait.err" && return 0
    kill -0 "$waiter_pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "no line '$1'; it said: $(cat "$work/wait.err")"
  return 1
}

# Each lock held in turn, the wait given all four.
for lock in "${locks[@]}"; do
  start_case "held_${lock//\//_}"
  hold "$work/$lock"
  "$wait_script" --timeout 60 "${paths[@]}" 2>"$work/wait.err" &
  waiter_pid=$!
  if await_line "install-deps: waiting for $work/$lock (held by $holder_pid python3)"; then
    kill -0 "$waiter_pid" 2>/dev/null || fail "the wait ended while $lock was held"
  fi
  touch "$work/release"
  wait "$holder_pid"
  wait "$waiter_pid"
  status=$?
  holder_pid="" waiter_pid=""
  [[ $status == 0 ]] || fail "status $status after the lock was released: $(cat "$work/wait.err")"
  [[ $(wc -l <"$work/wait.err") == 1 ]] || fail "said more than one line: $(cat "$work/wait.err")"
  end_case
done

# Nothing held, and a lock file that does not exist: no wait, no line.
start_case free
"$wait_script" --timeout 60 "${paths[@]}" "$work/absent/lock" 2>"$work/wait.err"
status=$?
[[ $status == 0 ]] || fail "status $status"
[[ -s $work/wait.err ]] && fail "it said: $(cat "$work/wait.err")"
end_case

# Held past the bound: it gives up, naming the file.
start_case bounded
hold "$work/var/lib/apt/lists/lock"
"$wait_script" --timeout 1 "${paths[@]}" 2>"$work/wait.err"
status=$?
touch "$work/release"
wait "$holder_pid"
holder_pid=""
[[ $status == 1 ]] || fail "status $status, wanted 1"
grep -qF "install-deps: gave up after 1 s waiting for $work/var/lib/apt/lists/lock" "$work/wait.err" ||
  fail "it said: $(cat "$work/wait.err")"
end_case

# A --timeout that is not a number of seconds: status 2 and the usage at once, nothing run (the
# value went into arithmetic: a name was read as a variable, an expression was run, 08 was octal).
while read -r name value; do
  start_case "timeout_$name"
  if [[ $name == missing ]]; then
    "$wait_script" --timeout 2>"$work/wait.err"
  else
    "$wait_script" --timeout "$value" "${paths[@]}" 2>"$work/wait.err"
  fi
  status=$?
  [[ $status == 2 ]] || fail "status $status, wanted 2"
  [[ $(cat "$work/wait.err") == "usage: wait-for-apt-locks.sh [--timeout SECONDS] [FILE...] (SECONDS: 1 to 9 digits, not '$value')" ]] ||
    fail "it said: $(cat "$work/wait.err")"
  [[ -e $work/ran ]] && fail "the value was run"
  end_case
done <<ROWS
missing
empty
name       abc
negative   -1
exponent   1e3
letter     08x
ten_digits 1234567890
expression x[\$(touch $work/ran)]
ROWS

# Digits are read as decimal, a leading 0 too (08 is no usage error).
start_case timeout_leading_zero
"$wait_script" --timeout 08 "${paths[@]}" 2>"$work/wait.err"
status=$?
[[ $status == 0 ]] || fail "status $status: $(cat "$work/wait.err")"
end_case

finish_cases
