#!/usr/bin/env bash
# What runs leave in the data home. The first run that stores anything makes both default
# collections, so that todoman finds the task list before the first task. Runs ended by a signal
# at any point of their work, as a user's Ctrl-C, a session's end or the system's KILL ends them,
# leave no temporary file and no broken item, in a data home or in a shared collection, and no
# collection half made (a directory without its displayname, an empty one) but after KILL,
# which cannot wait. Signals are sent at chosen system calls (strace's injection: the same point
# every time) and after fixed delays. Every directory a run makes is synced in its parent before
# the run ends.
# Usage: data_home_test.sh PATH/TO/quillmark
source "$(dirname "$0")/../support/harness.sh"
quillmark=$1
require strace todoman /usr/bin/python3
unset QUILLMARK_CONFIG
export XDG_CONFIG_HOME=$work/config TZ=UTC  # no configuration file: the default collections
task=(/t 20300615 x)
stored_task="VTODO summary=x due=2030-06-15"

# An appointment stored in a fresh home: the task list is there too, with its name, and todoman
# lists it (before, it said "No lists found matching …/tasks" until the first task).
start_case task_list_before_the_first_task
XDG_DATA_HOME=$data timeout -k 5 60 "$quillmark" 20300612 Meeting >/dev/null 2>&1
expect_equal status $? 0
expect_equal names "$(cat "$data/quillmark/calendar/displayname" "$data/quillmark/tasks/displayname")" \
  "Quillmark calendarQuillmark tasks"
printf 'path = "%s"\ncache_path = "%s"\n' "$data/quillmark/tasks" "$work/todoman.sqlite" >"$work/todoman.py"
found=$(timeout 120 todoman --color never --config "$work/todoman.py" list 2>&1)
expect_equal "todoman's status" $? 0
expect_equal "todoman's list" "$found" ""
end_case

# expect_clean DIR [KILLED]: no temporary (no hidden name) below DIR, every item readable; unless
# KILLED, no collection half made: every directory holds something and every collection its name.
expect_clean() {
  local hidden half collection
  hidden=$(cd "$1" && find . -name '.?*' | sort | tr '\n' ' ')
  [[ -z $hidden ]] || fail "temporaries left: $hidden"
  for collection in "$1"/quillmark/*/; do
    [[ -d $collection ]] || continue
    /usr/bin/python3 "$e2e_dir/ics_fields.py" "$collection" >/dev/null 2>&1 || fail "a broken item in $collection"
  done
  [[ ${2-} == KILL ]] && return
  half=$(cd "$1" && find . -mindepth 1 -type d -empty | sort | tr '\n' ' ')
  [[ -z $half ]] || fail "empty directories left: $half"
  for collection in "$1"/quillmark/*/; do
    [[ ! -d $collection || -f $collection/displayname ]] || fail "a collection without its name: $collection"
  done
}

# traced SIGNAL SYSCALLS WHEN ARGS...: runs the tool in $data, its history in the case's own
# $work/state-NAME, under strace, which sends SIGNAL when the WHENth call of (each of) SYSCALLS
# (a "?" before a name: where the machine has it) begins; the status is the tool's, 128 and the
# signal's number when it ended it.
traced() {
  local signal=$1 calls=$2 when=$3
  shift 3
  (XDG_DATA_HOME=$data XDG_STATE_HOME=$work/state-$case_name timeout -k 5 60 strace -qq -o /dev/null -e trace="$calls" -e inject="$calls:signal=$signal:when=$when" \
    "$quillmark" "$@" >/dev/null; exit $?) 2>/dev/null  # the shell's "Terminated" line too
  status=$?
}

# A signal at a chosen point: TERM, INT and HUP wait until the item is durable (or what a failed
# run made is taken back), then end the run; KILL ends it at once, and then nothing but the item
# may be missing. Each was a fault: a run ended there left what the row names.
# Rows: name, signal, system calls, which call, the home ("fresh", or "used": a collection made by
# an earlier run), the line, what the tasks then hold.
links='?link,?linkat'
while IFS='|' read -r name signal calls when home line items; do
  start_case "$name"
  [[ $home == used ]] && XDG_DATA_HOME=$data timeout -k 5 60 "$quillmark" /t 20300101 earlier >/dev/null 2>&1 && rm "$data"/quillmark/tasks/*.ics
  read -ra arguments <<<"$line"
  traced "$signal" "$calls" "$when" "${arguments[@]}"
  expect_equal status "$status" $((128 + $(kill -l "$signal")))
  expect_clean "$data" "$signal"
  expect_items tasks "$items"
  # A stored item is in the history too: the signal waits for its line.
  recorded=$(cut -f 3,11 "$work/state-$name/quillmark/history" 2>/dev/null)
  expect_equal "the history" "$recorded" "${items:+stored	x}"
  end_case
done <<EOF
term_at_first_mkdir|TERM|?mkdir,?mkdirat|1|fresh|${task[*]}|$stored_task
int_at_the_name_link|INT|$links|1|fresh|${task[*]}|$stored_task
hup_at_the_name_sync|HUP|fsync|1|fresh|${task[*]}|$stored_task
term_at_the_item_link|TERM|$links|1|used|${task[*]}|$stored_task
kill_at_the_item_link|KILL|$links|1|used|${task[*]}|
term_while_taking_back|TERM|?rmdir|1|fresh|99991231 x|
EOF
# The last row's run stores nothing (a date past 9999): all it made goes before the signal ends it
# ($data is still its case's).
[[ -z $(ls -A "$data") ]] || fail "term_while_taking_back left: $(cd "$data" && find . | tr '\n' ' ')"

# A signal at the question is never held: the question comes before anything is made.
start_case int_at_the_question
XDG_DATA_HOME=$data /usr/bin/python3 "$e2e_dir/signal_after.py" INT 1 "$quillmark" /c "${task[@]}"
expect_equal status $? 130
[[ -z $(ls -A "$data") ]] || fail "left: $(cd "$data" && find . | tr '\n' ' ')"
end_case

# Signals after fixed delays from the start, in fresh homes and into one shared (configured)
# collection: nothing may be left but whole items and whole collections.
start_case killed_after_delays
mkdir -p "$work/shared" "$work/shared-config/quillmark"
printf 'tasks = "%s"\n' "$work/shared" >"$work/shared-config/quillmark/config.toml"
delays=(0 0.0005 0.001 0.0015 0.002 0.0025 0.003 0.0035 0.004 0.005 0.006 0.007 0.008)
for signal in TERM INT HUP KILL; do
  for delay in "${delays[@]}"; do
    data=$work/delays/$signal-$delay
    mkdir -p "$data"
    for where in "XDG_DATA_HOME=$data" "XDG_CONFIG_HOME=$work/shared-config"; do
      env "$where" /usr/bin/python3 "$e2e_dir/signal_after.py" "$signal" "$delay" "$quillmark" "${task[@]}"
    done
    expect_clean "$data" "$signal"
    items=$(/usr/bin/python3 "$e2e_dir/ics_fields.py" "$data/quillmark/tasks" 2>/dev/null)
    [[ -z $items || $items == "$stored_task" ]] || fail "$signal after $delay s: the tasks hold $items"
  done
done
expect_clean "$work/shared" KILL
items=$(/usr/bin/python3 "$e2e_dir/ics_fields.py" "$work/shared" 2>&1 | sort -u)
[[ -z $items || $items == "$stored_task" ]] || fail "the shared collection holds: $items"
end_case

# Every directory a run makes is synced in its parent (as the item is in its collection), so that a
# crash right after the run keeps the collection and the history.
start_case directories_synced
XDG_DATA_HOME=$data/new/data XDG_STATE_HOME=$data/new/state timeout -k 5 60 strace -qq -y -o "$work/synced.log" -e trace='?mkdir,?mkdirat,fsync' \
  "$quillmark" "${task[@]}" >/dev/null 2>&1
expect_equal status $? 0
# strace pads a short call with blanks before its " = 0".
unsynced=$(awk '
  /^mkdir(at)?\(.*\) += 0$/ { path = $0; sub(/^[^"]*"/, "", path); sub(/".*/, "", path); made[path] = 1 }
  /^fsync\(.*\) += 0$/ {
    synced = $0; sub(/^fsync\([0-9]+</, "", synced); sub(/>\) += 0$/, "", synced)
    for (path in made) { parent = path; sub(/\/[^\/]*$/, "", parent); if (parent == synced) delete made[path] }
  }
  END { for (path in made) print path }' "$work/synced.log")
[[ $(grep -c '^mkdir' "$work/synced.log") -ge 6 ]] || fail "the run made too little: $(cat "$work/synced.log")"
[[ -z $unsynced ]] || fail "made but not synced in their parents: $unsynced"
end_case

finish_cases
