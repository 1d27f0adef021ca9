#!/usr/bin/env bash
# quillmark --undo with the vdir store, as a user runs it: items stored by the built tool (its
# clock fixed by libfaketime), then taken back one by one, newest first, each after the question
# that shows it, answered on standard input. khal and todoman, reading the collections, see the
# items before and nothing after. Refused with one line and nothing removed: an empty history, an
# item edited since it was stored (it and its entry stay), one deleted elsewhere (its entry goes),
# a collection that cannot be reached. A declined question removes nothing. Runs at once are all
# recorded, and undone newest first. An entry whose store did not answer is asked about as such.
# Usage: undo_test.sh PATH/TO/quillmark
source "$(dirname "$0")/../support/harness.sh"
quillmark=$(realpath "$1")
require faketime khal todoman /usr/bin/python3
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

fresh edited_since
store 1213 Dentist
file=$(find "$calendar" -name '*.ics')
sed -i 's/^SUMMARY:Dentist/SUMMARY:Dentist at 9/' "$file"  # as a calendar program edits it
for try in first second; do
  undo $'y\n'
  expect_status 1
  [[ $err == *"[y/N] quillmark: the appointment \"Dentist\" in Quillmark calendar was changed since it was stored; nothing was removed" ]] ||
    fail "$try undo: $err"
  [[ -f $file ]] || fail "the edited item was removed"
done
expect_khal "Dentist at 9"
end_case

fresh deleted_elsewhere
store 1213 Kept
store 1214 Gone
rm "$calendar/$(newest_uid).ics"
undo $'y\n'
expect_status 1
[[ $err == *"[y/N] quillmark: the appointment \"Gone\" in Quillmark calendar is no longer there; its entry was dropped from the history" ]] ||
  fail "stderr: $err"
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
[[ $err == *"[y/N] quillmark: nothing was removed: $calendar/$(newest_uid).ics: Not a directory" ]] || fail "stderr: $err"
rm "$calendar"
mv "$calendar.moved" "$calendar"
expect_equal "item files" "$(ics_files)" 1
# A store module that cannot be loaded: a copy of the binary with no modules beside it.
mkdir -p "$work/bin"
cp "$quillmark" "$work/bin/quillmark"
tool_command=("$work/bin/quillmark")
undo $'y\n'
expect_status 1
[[ $err == *"[y/N] quillmark: nothing was removed: "*"/vdir.so: cannot open shared object file: No such file or directory (install the package quillmark)" ]] ||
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
expect_err "$(question 以下の予定は登録できたかどうか分かりません。削除しますか？ 件名:Never 開始:2026/12/14 終了:2026/12/14 終日：はい)quillmark: the appointment \"Never\" in Quillmark calendar was not stored, or is gone since; its entry was dropped from the history"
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
expect_err "quillmark: the item was not added to the history, so --undo will not find it: $XDG_STATE_HOME/quillmark: Not a directory"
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

finish_cases
