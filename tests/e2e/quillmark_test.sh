#!/usr/bin/env bash
# End-to-end runs of the built tool as a user makes them: a fixed clock (libfaketime) at
# 2024-06-10 14:25 in an explicit time zone, a private XDG_DATA_HOME, answers on standard input.
# The stored files are read back by an independent iCalendar reader (python3-icalendar).
# Usage: quillmark_test.sh PATH/TO/quillmark
set -u
quillmark=$1
here=$(cd "$(dirname "$0")" && pwd)
export TZ=JST-9
unset DISPLAY WAYLAND_DISPLAY QUILLMARK_DIALOGS  # the terminal form, even when run on a desktop
export FAKETIME_DONT_FAKE_MONOTONIC=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No configuration file of the user's: the default collections, the local zone (JST-9 names none).
export XDG_CONFIG_HOME=$work/config
unset QUILLMARK_CONFIG
failures=0
passes=0

fail() {
  echo "FAIL: $case_name: $*"
  failures=$((failures + 1))
}

# run NAME ANSWER ARGS...: runs the tool in a fresh data home; leaves status, out, err, data.
run() {
  case_name=$1 answer=$2
  shift 2
  data=$work/$case_name
  mkdir -p "$data"
  printf '%s' "$answer" | XDG_DATA_HOME=$data faketime '2024-06-10 14:25:00' "$quillmark" "$@" \
    >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

expect_status() { [[ $status == "$1" ]] || fail "status $status, wanted $1 (stderr: $err)"; }
expect_err() { [[ $err == "$1" ]] || fail "stderr:"$'\n'"$err"$'\n'"wanted:"$'\n'"$1"; }

# expect_items COLLECTION LINES: what the reader finds in calendar/ or tasks/ ("" for nothing).
expect_items() {
  local dir=$data/quillmark/$1 found=""
  [[ -d $dir ]] && found=$(/usr/bin/python3 "$here/ics_fields.py" "$dir" 2>&1)
  [[ $found == "$2" ]] || fail "$1 holds:"$'\n'"$found"$'\n'"wanted:"$'\n'"$2"
}

done_case() { [[ $failures == "$1" ]] && passes=$((passes + 1)); }

# The typical run: confirmation asked on standard error, answered yes, one appointment stored.
f=$failures
run typical $'yes\n' /c 06121430-1600 Meeting@Room3
expect_status 0
expect_err "Quillmark: 以下の予定を登録します。よろしいですか？
件名:Meeting
場所:Room3
開始:2024/06/12 14:30
終了:2024/06/12 16:00
終日：いいえ
[y/N] "
expect_items calendar "VEVENT summary=Meeting location=Room3 start=2024-06-12T14:30:00 end=2024-06-12T16:00:00"
expect_items tasks ""
done_case $f

f=$failures
run empty ''
expect_status 1
expect_err "Quillmark: 入力形式が間違っています。"
expect_items calendar ""
done_case $f

f=$failures
run options_only $'yes\n' /c
expect_status 1
expect_err "Quillmark: 入力形式が間違っています。"
done_case $f

f=$failures
run declined $'n\n' /c 0612 Review@RoomA
expect_status 0
[[ $err == *"よろしいですか？"* ]] || fail "no question: $err"
[[ -e $data/quillmark ]] && fail "the store was opened"
done_case $f

f=$failures
run no_answer '' /c 0612 Review@RoomA
expect_status 0
[[ -e $data/quillmark ]] && fail "the store was opened"
done_case $f

# Controls typed into the line reach the terminal only as replacement marks, as they are stored.
f=$failures
run controls_in_question $'yes\n' /c $'0612 Lunch\e]0;title\a\e[8m@Cafe'
expect_status 0
[[ $err == *$'件名:Lunch\uFFFD]0;title\uFFFD\uFFFD[8m\n場所:Cafe\n'* ]] || fail "question: $err"
[[ $err == *$'\e'* || $err == *$'\a'* ]] && fail "a raw control reached the terminal"
expect_items calendar "VEVENT summary=Lunch�]0;title��[8m location=Cafe start=2024-06-12 end=2024-06-13"
done_case $f

f=$failures
run invalid_with_confirm $'yes\n' /c 0612-061215 Review
expect_status 1
expect_err "Quillmark: 終日予定のため、終了日時に時分は入力できません。"
done_case $f

f=$failures
case_name=unreachable
mkdir -p "$work/blocked" && touch "$work/blocked/file"
printf 'はい\n' | XDG_DATA_HOME=$work/blocked/file faketime '2024-06-10 14:25:00' "$quillmark" /c 0612 Review \
  >"$work/out" 2>"$work/err"
status=$? err=$(cat "$work/err")
expect_status 1
[[ $err == *"よろしいですか？"* ]] || fail "no question before the failure: $err"
[[ $err == *"Quillmark: 登録に失敗しました。"$'\n'"quillmark: $work/blocked/file: Not a directory" ]] ||
  fail "no failure message and reason: $err"
done_case $f

# Rows of the appointment and task tables.
f=$failures
run all_day '' 0612 Review@RoomA
expect_status 0
expect_err ""
expect_items calendar "VEVENT summary=Review location=RoomA start=2024-06-12 end=2024-06-13"
done_case $f

f=$failures
run full_width '' ２０２４０６１２ー１５ 旅行＠京都
expect_status 0
expect_items calendar "VEVENT summary=旅行 location=京都 start=2024-06-12 end=2024-06-16"
done_case $f

f=$failures
run reminder '' /A:ON 06122330-0100 Party
expect_status 0
expect_items calendar "VEVENT summary=Party start=2024-06-12T23:30:00 end=2024-06-13T01:00:00 alarm=-1 day, 23:45:00"
done_case $f

f=$failures
run task_reminder '' /T /a:on 0615 Report@Office
expect_status 0
expect_items tasks "VTODO summary=Report@Office due=2024-06-15 alarm=2024-06-14T23:00:00+00:00"
expect_items calendar ""
done_case $f

f=$failures
run task_dates '' /t 10-15 Report
expect_status 0
expect_items tasks "VTODO summary=Report start=2024-06-10 due=2024-06-15"
done_case $f

f=$failures
run task_time '' /t 061215 Report
expect_status 1
expect_err "Quillmark: 仕事では時分の入力はできません。"
done_case $f

# Dates up to the year 9999 are stored as given; one that has no iCalendar form stores nothing.
f=$failures
run year_3001 '' 30010612 Meeting
expect_status 0
expect_items calendar "VEVENT summary=Meeting start=3001-06-12 end=3001-06-13"
done_case $f

f=$failures
run year_9999_timed '' 999912312300-2359 Late
expect_status 0
expect_items calendar "VEVENT summary=Late start=9999-12-31T23:00:00 end=9999-12-31T23:59:00"
done_case $f

f=$failures
run task_year_5000 '' /t /a:on 20240612-50000612 X
expect_status 0
expect_items tasks "VTODO summary=X start=2024-06-12 due=5000-06-12 alarm=5000-06-11T23:00:00+00:00"
done_case $f

for line in '99991231 X' '99991230-1231 X'; do
  f=$failures
  run "last_day_${line%% *}" '' $line
  expect_status 1
  expect_err "Quillmark: 登録に失敗しました。"
  expect_items calendar ""
  # nothing that the run made stays (the collection and its displayname did)
  [[ -z $(ls -A "$data") ]] || fail "left: $(cd "$data" && find . | tr "\n" " ")"
  done_case $f
done

# The platform's own arguments.
for flag in --help -h; do
  f=$failures
  run "help$flag" '' "$flag"
  expect_status 0
  [[ $out == Usage:* && $out == *"/a:on"* && $out == *"quillmark/calendar"* ]] || fail "usage: $out"
  [[ -e $data/quillmark ]] && fail "$flag stored something"
  done_case $f
done

f=$failures
run version '' --version
expect_status 0
[[ $out =~ ^quillmark\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "version: $out"
done_case $f

f=$failures
run help_in_line '' 0612 --help
expect_status 0
expect_items calendar "VEVENT summary=--help start=2024-06-12 end=2024-06-13"
done_case $f

f=$failures
run short_help_in_line '' 0612 -h
expect_status 0
expect_items calendar "VEVENT summary=-h start=2024-06-12 end=2024-06-13"
done_case $f

# An answer that never ends is no answer, at once (bounded here by timeout, not by the tool).
f=$failures
case_name=endless_answer
timeout 20 env XDG_DATA_HOME=$work/endless faketime '2024-06-10 14:25:00' "$quillmark" /c 0612 X \
  </dev/zero >"$work/out" 2>"$work/err"
status=$? err=$(cat "$work/err")
expect_status 0
[[ -e $work/endless/quillmark ]] && fail "the store was opened"
done_case $f

f=$failures
run invalid_utf8 '' 0612 $'Re\xffview'
expect_status 0
expect_items calendar "VEVENT summary=Re�view start=2024-06-12 end=2024-06-13"
done_case $f

echo "$passes passed, $failures failed"
[[ $failures == 0 ]]
