#!/usr/bin/env bash
# quillmark --undo with the vdir store, as a user runs it: items stored by the built tool (its
# clock fixed by libfaketime), then taken back one by one, newest first, each after the question
# that shows it, answered on standard input. khal and todoman, reading the collections, see the
# items before and nothing after. Refused with one line and nothing removed: an empty history, an
# item edited since it was stored or deleted elsewhere (found before the question: the item stays,
# its entry goes), a collection that cannot be reached. A declined question removes nothing. Runs
# at once are all recorded, and undone newest first. An entry whose store did not answer is asked
# about as such. The history is trusted no further than the tool's own collections and files it
# can call private and regular: a line naming another folder, a history others may write, a FIFO
# in its place, lines that are no entry and controls in its fields each get their one line. A lock
# held by another process is waited for within a bound. A signal at the unlink waits until the
# entry is gone; a folder that cannot be synced after the unlink, and a read-only state folder,
# are said as such.
# Usage: undo_test.sh PATH/TO/quillmark
source "$(dirname "$0")/../support/harness.sh"
quillmark=$(realpath "$1")
require faketime khal todoman strace unshare mount /usr/bin/python3
export TZ=JST-9 FAKETIME_DONT_FAKE_MONOTONIC=1 LANG=C.UTF-8
unset QUILLMARK_CONFIG
export XDG_CONFIG_HOME=$work/config
tool_command=(faketime '2026-12-14 10:00:00' "$quillmark")

# fresh NAME: starts the case NAME with an empty data home and history.
fresh() {
  start_case "$1"
  export XDG_DATA_HOME=$work/$1/data XDG_STATE_HOME=$work/$1/state
  mkdir -p "$XDG_DATA_HOME"
  calendar=$XDG_DATA_HOME/quillmark/calendar tasks=$XDG_DATA_HOME/quillmark/tasks
  history=$XDG_STATE_HOME/quillmark/history
}
store() {  # store ARGS...: one item, which must be stored
  run_tool --timeout 60 -- "$@" </dev/null
  ((status == 0)) || fail "not stored ($*): $err"
}
undo() {  # undo ANSWER [ARGS...]: --undo (after ARGS), ANSWER on standard input
  local answer=$1
  shift
  run_tool --timeout 60 --stdin "$answer" -- "$@" --undo
}
question() {  # question HEADING LINES...: the question as the terminal shows it
  local text="Quillmark: $1" line
  shift
  for line in "$@"; do text+=$'\n'"$line"; done
  printf '%s\n[y/N] ' "$text"
}
ics_files() { find "$XDG_DATA_HOME" -name '*.ics' 2>/dev/null | wc -l; }
newest_uid() { tail -n 1 "$history" | cut -f 4; }

expect_khal() {  # expect_khal TITLES: what khal lists in the calendar, one title a line
  write_khal_config "$work/khal.conf" "$calendar" Asia/Tokyo "$work/$case_name/khal.db"
  local found
  found=$(TZ=Asia/Tokyo timeout 120 khal -c "$work/khal.conf" list --day-format "" --format "{title}" 2026-12-14 400d 2>&1)
  expect_equal "khal lists" "$found" "$1"
}
expect_todoman() {  # expect_todoman TITLES: the tasks' summaries as todoman lists them
  printf 'path = "%s"\ndate_format = "%%Y-%%m-%%d"\ncache_path = "%s"\n' "$tasks" \
    "$work/$case_name/todoman.sqlite" >"$work/todoman.py"
  local found
  found=$(TZ=Asia/Tokyo timeout 120 todoman --color never --config "$work/todoman.py" list --sort summary 2>&1 |
    sed 's/^\[ \] [0-9]* *\([0-9-]* \)\?//; s/ *$//')
  expect_equal "todoman lists" "$found" "$1"
}

fresh two_stores_two_undos
store 1213 Dentist@Clinic
store /t 1220 Report
expect_khal "Dentist"
expect_todoman "Report"
undo $'y\n'
expect_status 0
expect_err "$(question 以下の仕事を削除します。よろしいですか？ 件名:Report 期限:2026/12/20)"
expect_equal "stdout on a pipe" "$out" ""
expect_todoman ""
expect_khal "Dentist"
undo $'yes\n'
expect_status 0
expect_err "$(question 以下の予定を削除します。よろしいですか？ 件名:Dentist 場所:Clinic 開始:2027/12/13 終了:2027/12/13 終日：はい)"
expect_khal ""
expect_equal "item files" "$(ics_files)" 0
undo $'y\n'
expect_status 1
expect_err "quillmark: nothing to undo: no stored item in the history"
[[ $(cat "$history") == "" ]] || fail "history left: $(cat "$history")"
expect_equal "history's mode" "$(stat -c %a "$history") $(stat -c %a "$XDG_STATE_HOME/quillmark")" "600 700"
end_case

fresh empty_history
undo $'y\n'
expect_status 1
expect_err "quillmark: nothing to undo: no stored item in the history"
[[ -e $XDG_STATE_HOME ]] && fail "an undo made the state directory"
end_case

fresh declined
store 12131430-1600 会議@第3会議室
undo $'n\n'
expect_status 0
expect_err "$(question 以下の予定を削除します。よろしいですか？ 件名:会議 場所:第3会議室 開始:"2027/12/13 14:30" \
  終了:"2027/12/13 16:00" 終日：いいえ)"
expect_equal "item files" "$(ics_files)" 1
undo $'\n' --dialogs=terminal
expect_status 0
expect_equal "item files after an empty answer" "$(ics_files)" 1
undo $'はい\n'
expect_status 0
expect_equal "item files once answered yes" "$(ics_files)" 0
end_case

# An item edited since it was stored is found so before the question: it stays, its entry leaves
# the history (the item is the user's own now), and the next --undo goes on to the item before.
fresh edited_since
store 1212 Earlier
store 1213 Dentist
file=$calendar/$(newest_uid).ics
sed -i 's/^SUMMARY:Dentist/SUMMARY:Dentist at 9/' "$file"  # as a calendar program edits it
undo $'y\n'
expect_status 1
expect_err 'quillmark: the appointment "Dentist" in Quillmark calendar was changed since it was stored (it was "Dentist", 2027/12/13; it is now "Dentist at 9", 2027/12/13), and stays; its entry was dropped from the history'
[[ -f $file ]] || fail "the edited item was removed"
undo $'y\n'
expect_status 0
[[ $err == *件名:Earlier* ]] || fail "not the item before: $err"
expect_khal "Dentist at 9"
end_case

fresh deleted_elsewhere
store 1213 Kept
store 1214 Gone
rm "$calendar/$(newest_uid).ics"
undo $'y\n'
expect_status 1
expect_err 'quillmark: the appointment "Gone" in Quillmark calendar is no longer there; its entry was dropped from the history'
undo $'y\n'
expect_status 0
[[ $err == *件名:Kept* ]] || fail "not the item before: $err"
expect_khal ""
end_case

fresh unreachable
store 1213 Dentist
mv "$calendar" "$calendar.moved"
: >"$calendar"
undo $'y\n'
expect_status 1
expect_err "quillmark: nothing was removed: $calendar: Not a directory"
rm "$calendar"
mv "$calendar.moved" "$calendar"
expect_equal "item files" "$(ics_files)" 1
# A store module that cannot be loaded: a copy of the binary with no modules beside it.
mkdir -p "$work/bin"
cp "$quillmark" "$work/bin/quillmark"
tool_command=("$work/bin/quillmark")
undo $'y\n'
expect_status 1
[[ $err == "quillmark: nothing was removed: "*"/vdir.so: cannot open shared object file: No such file or directory (install the package quillmark)" ]] ||
  fail "stderr: $err"
tool_command=(faketime '2026-12-14 10:00:00' "$quillmark")
undo $'y\n'
expect_status 0
expect_equal "item files once reachable" "$(ics_files)" 0
end_case

# An entry whose store did not answer (as evolution-data-server's may not): asked about as such,
# removed when it is there, dropped with its own line when it is not.
fresh outcome_unknown
store 1213 Maybe
store 1214 Never
sed -i 's/\tvdir\tstored\t/\tvdir\tunknown\t/' "$history"
rm "$calendar/$(newest_uid).ics"
undo $'y\n'
expect_status 1
expect_err "quillmark: the appointment \"Never\" in Quillmark calendar was not stored, or is gone since; its entry was dropped from the history"
undo $'y\n'
expect_status 0
[[ $err == "Quillmark: 以下の予定は登録できたかどうか分かりません。削除しますか？"$'\n'件名:Maybe* ]] || fail "stderr: $err"
expect_equal "item files" "$(ics_files)" 0
end_case

fresh arguments
undo '' --undo
expect_status 1
expect_err "quillmark: --undo takes no further arguments"
run_tool -- --undo 1213 X </dev/null
expect_status 1
expect_equal "item files" "$(ics_files)" 0
end_case

# A history that cannot be written: the item is stored all the same, and the user is told that
# --undo will not find it.
fresh history_unwritable
mkdir -p "$(dirname "$XDG_STATE_HOME")" && touch "$XDG_STATE_HOME"
run_tool --timeout 60 -- 1213 Kept </dev/null
expect_status 0
expect_err "quillmark: the item was not added to the history, so --undo will not find it: $XDG_STATE_HOME: Not a directory"
expect_equal "item files" "$(ics_files)" 1
end_case

# Runs at once are each recorded; undone one by one, each takes the newest entry's item.
fresh runs_at_once
runs=8
pids=()
for n in $(seq "$runs"); do
  timeout 60 "${tool_command[@]}" 1213 "Run $n" </dev/null >/dev/null 2>"$work/err-$n" &
  pids+=($!)
done
on_exit 'kill "${pids[@]}" 2>/dev/null'
for n in $(seq "$runs"); do
  wait "${pids[n - 1]}" || fail "run $n: $(cat "$work/err-$n")"
done
expect_equal "entries" "$(wc -l <"$history")" "$runs"
expect_equal "item files" "$(ics_files)" "$runs"
for n in $(seq "$runs"); do
  uid=$(newest_uid)
  undo $'y\n'
  expect_status 0
  [[ -e $calendar/$uid.ics ]] && fail "undo $n did not remove the newest entry's item $uid"
done
expect_equal "item files at the end" "$(ics_files)" 0
undo $'y\n'
expect_status 1
end_case

# A history line that names a folder other than the tool's collections removes nothing there,
# even with the fingerprint of the file it names; the collection reached through a symbolic link
# is the tool's own.
fresh foreign_folder
store 1213 Mine
uid=$(newest_uid)
mkdir -p "$work/foreign"
cp "$calendar/$uid.ics" "$work/foreign/"
sed -i "s|$calendar|$work/foreign|g" "$history"
undo $'y\n'
expect_status 1
expect_err "quillmark: nothing was removed: $work/foreign is not one of quillmark's collections; remove it by hand"
[[ -f $work/foreign/$uid.ics ]] || fail "the file in the other folder was removed"
ln -s "$calendar" "$work/link"
sed -i "s|$work/foreign|$work/link|g" "$history"
undo $'y\n'
expect_status 0
expect_equal "item files" "$(ics_files)" 0
end_case

# A history that others may write is not read and not written: --undo refuses, a storing run
# stores its item and says the history did not take it.
fresh private_history
store 1213 Kept
chmod 666 "$history"
untrusted="$history is owned by uid $(id -u) with mode 0666; the history is used only while it is the user's own and writable by nobody else"
undo $'y\n'
expect_status 1
expect_err "quillmark: nothing was removed: $untrusted"
run_tool --timeout 60 -- 1214 Stored </dev/null
expect_status 0
expect_err "quillmark: the item was not added to the history, so --undo will not find it: $untrusted"
expect_equal "item files" "$(ics_files)" 2
expect_equal "entries" "$(wc -l <"$history")" 1
end_case

# A FIFO in the history's place is refused at once (it made --undo wait until killed).
fresh fifo_history
mkdir -p "$XDG_STATE_HOME/quillmark"
chmod 700 "$XDG_STATE_HOME/quillmark"
mkfifo -m 600 "$history"
undo $'y\n'
expect_status 1
expect_err "quillmark: nothing was removed: $history is a FIFO, not a regular file"
end_case

# No line of the question comes from the history: a line feed in a subject field is shown as
# U+FFFD on the subject's own line. Lines that are no entry are counted, once.
fresh forged_question
store 1213 Real
sed -i 's/\tReal\t/\tReal\\n場所:Elsewhere\\n開始:2030\/01\/01\t/' "$history"
printf 'not an entry\n' >>"$history"
sed -n 1p "$history" | sed 's/2027-12-13T00:00/-001-01-01T00:00/g' >>"$history"
undo $'n\n'
expect_status 0
expect_err "quillmark: 2 lines of the history were skipped: they are no entry as quillmark writes one
$(question 以下の予定を削除します。よろしいですか？ '件名:Real�場所:Elsewhere�開始:2030/01/01' 開始:2027/12/13 終了:2027/12/13 終日：はい)"
end_case

# A lock that another process holds is waited for within a bound: the storing run stores and says
# the history was busy, --undo removes nothing.
fresh lock_held
store 1213 Kept
/usr/bin/python3 -c 'import fcntl, sys, time
lock = open(sys.argv[1], "a")
fcntl.flock(lock, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(600)' "$XDG_STATE_HOME/quillmark/history.lock" "$work/held" &
holder=$!
on_exit "stop_process $holder"
for _ in $(seq 100); do [[ -e $work/held ]] && break; sleep 0.1; done
[[ -e $work/held ]] || fail "the lock was not taken"
busy="$XDG_STATE_HOME/quillmark/history.lock: busy: another run of quillmark has held it for 5 seconds"
run_tool --timeout 60 -- 1214 Busy </dev/null
expect_status 0
expect_err "quillmark: the item was not added to the history, so --undo will not find it: $busy"
undo $'y\n'
expect_status 1
expect_err "$(question 以下の予定を削除します。よろしいですか？ 件名:Kept 開始:2027/12/13 終了:2027/12/13 終日：はい)quillmark: nothing was removed: $busy"
expect_equal "item files" "$(ics_files)" 2
stop_process "$holder"
undo $'y\n'
expect_status 0
expect_equal "item files" "$(ics_files)" 1
end_case

# A TERM at the item's unlink waits until the history no longer names the item (it ended the run
# with the item gone and its entry left).
fresh term_at_the_unlink
store 1213 Earlier
store 1214 Removed
uid=$(newest_uid)
tool_command=(strace -qq -o /dev/null -e trace='?unlink,?unlinkat' -e inject='?unlink,?unlinkat:signal=TERM:when=1' "$quillmark")
undo $'y\n'
expect_status 143
[[ -e $calendar/$uid.ics ]] && fail "the item was not removed"
grep -q "$uid" "$history" && fail "the history still names the removed item"
expect_equal "entries" "$(wc -l <"$history")" 1
tool_command=(faketime '2026-12-14 10:00:00' "$quillmark")
end_case

# The unlink done, a folder that cannot be synced is said, and the item counts as removed.
fresh sync_fails_after_unlink
store 1213 Removed
tool_command=(strace -qq -o /dev/null -e trace=fsync -e inject=fsync:error=EIO:when=1 "$quillmark")
undo $'y\n'
expect_status 0
expect_err "$(question 以下の予定を削除します。よろしいですか？ 件名:Removed 開始:2027/12/13 終了:2027/12/13 終日：はい)quillmark: the item was removed, but it is not known to stay removed after a crash: $calendar: Input/output error"
expect_equal "item files" "$(ics_files)" 0
expect_equal "entries" "$(wc -l <"$history")" 0
tool_command=(faketime '2026-12-14 10:00:00' "$quillmark")
end_case

# A state folder on a read-only file system: one line says that the history cannot be changed, and
# never that the entry was dropped; nothing is removed while the history cannot follow.
fresh read_only_state
store 1213 Kept
store 1214 Gone
rm "$calendar/$(newest_uid).ics"
namespace=()
for flags in "--mount" "--map-root-user --mount"; do
  # shellcheck disable=SC2086
  unshare $flags --propagation private true 2>/dev/null && { read -ra namespace <<<"unshare $flags --propagation private"; break; }
done
if ((${#namespace[@]} == 0)); then
  fail "no mount namespace of its own (unshare refused), so no read-only folder"
else
  # shellcheck disable=SC2016
  tool_command=("${namespace[@]}" bash -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"' _
    "$XDG_STATE_HOME/quillmark" "$quillmark")
  read_only="the history cannot be changed: $XDG_STATE_HOME/quillmark/history.lock: Read-only file system"
  for try in first second; do
    undo $'y\n'
    expect_status 1
    expect_err "quillmark: the appointment \"Gone\" in Quillmark calendar is no longer there; $read_only"
  done
  sed -i '$d' "$history"  # the entry of the item that is gone
  undo $'y\n'
  expect_status 1
  expect_err "$(question 以下の予定を削除します。よろしいですか？ 件名:Kept 開始:2027/12/13 終了:2027/12/13 終日：はい)quillmark: nothing was removed: $XDG_STATE_HOME/quillmark/history.lock: Read-only file system"
  expect_equal "item files" "$(ics_files)" 1
  tool_command=(faketime '2026-12-14 10:00:00' "$quillmark")
fi
end_case

finish_cases
