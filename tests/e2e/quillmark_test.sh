#!/usr/bin/env bash
# End-to-end runs of the built tool as a user makes them: a fixed clock (libfaketime) at
# 2024-06-10 14:25 in an explicit time zone, a private XDG_DATA_HOME, answers on standard input.
# The stored files are read back by an independent iCalendar reader (python3-icalendar).
# Usage: quillmark_test.sh PATH/TO/quillmark
source "$(dirname "$0")/../support/harness.sh"
quillmark=$1
export TZ=JST-9
export FAKETIME_DONT_FAKE_MONOTONIC=1
# No configuration file of the user's: the default collections, the local zone (JST-9 names none).
export XDG_CONFIG_HOME=$work/config
unset QUILLMARK_CONFIG
tool_command=(faketime '2024-06-10 14:25:00' "$quillmark")

# case_answering NAME ANSWER ARGS...: starts the case NAME and runs the tool in its data home
# $data, ANSWER on its standard input.
case_answering() {
  start_case "$1"
  local answer=$2
  shift 2
  run_tool --env XDG_DATA_HOME="$data" --stdin "$answer" -- "$@"
}

# The typical run: confirmation asked on standard error, answered yes, one appointment stored.
case_answering typical $'yes\n' /c 06121430-1600 Meeting@Room3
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
end_case

case_answering empty ''
expect_status 1
expect_err "Quillmark: 入力形式が間違っています。"
expect_items calendar ""
end_case

# Run bare with standard error on a terminal (a pseudo-terminal here), the format message is
# followed by where to read on; without a terminal (the case above) it stands alone.
start_case bare_on_a_terminal
timeout -k 5 20 /usr/bin/python3 - "$quillmark" >"$work/pty" <<'PYTHON'
import os, pty, sys
pid, terminal = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], [sys.argv[1]])
output = b""
while True:
    try:
        chunk = os.read(terminal, 1024)
    except OSError:  # the child closed the terminal
        break
    if not chunk:
        break
    output += chunk
sys.stdout.write(output.decode().replace("\r\n", "\n"))
sys.exit(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
PYTHON
status=$? err=$(cat "$work/pty")
expect_status 1
expect_err "Quillmark: 入力形式が間違っています。"$'\n'"Try 'quillmark --help'."
end_case

case_answering options_only $'yes\n' /c
expect_status 1
expect_err "Quillmark: 入力形式が間違っています。"
end_case

case_answering declined $'n\n' /c 0612 Review@RoomA
expect_status 0
[[ $err == *"よろしいですか？"* ]] || fail "no question: $err"
[[ -e $data/quillmark ]] && fail "the store was opened"
end_case

case_answering no_answer '' /c 0612 Review@RoomA
expect_status 0
[[ -e $data/quillmark ]] && fail "the store was opened"
end_case

# Controls typed into the line reach the terminal only as replacement marks, as they are stored.
case_answering controls_in_question $'yes\n' /c $'0612 Lunch\e]0;title\a\e[8m@Cafe'
expect_status 0
[[ $err == *$'件名:Lunch\uFFFD]0;title\uFFFD\uFFFD[8m\n場所:Cafe\n'* ]] || fail "question: $err"
[[ $err == *$'\e'* || $err == *$'\a'* ]] && fail "a raw control reached the terminal"
expect_items calendar "VEVENT summary=Lunch�]0;title��[8m location=Cafe start=2024-06-12 end=2024-06-13"
end_case

# C1 controls too: U+0085 was stored raw, and calendar readers split the line there. A
# right-to-left override is shown as a mark, so the question reads as the text is stored.
case_answering c1_in_question $'yes\n' /c 0612 $'A\u0085B\u009b2J@\u202e3mooR'
expect_status 0
[[ $err == *$'件名:A\uFFFDB\uFFFD2J\n場所:\uFFFD3mooR\n'* ]] || fail "question: $err"
expect_items calendar $'VEVENT summary=A\uFFFDB\uFFFD2J location=\u202e3mooR start=2024-06-12 end=2024-06-13'
end_case

# A long subject is shown shortened with "…" and every line of the question follows it (they were
# cut off at the question's bound); the item holds the whole subject.
long_subject=$(printf 'a%.0s' {1..1500})
case_answering long_question $'yes\n' /c 0612 "$long_subject@Room"
expect_status 0
expect_err "Quillmark: 以下の予定を登録します。よろしいですか？
件名:${long_subject:0:299}…
場所:Room
開始:2024/06/12
終了:2024/06/12
終日：はい
[y/N] "
expect_items calendar "VEVENT summary=$long_subject location=Room start=2024-06-12 end=2024-06-13"
end_case

# Every line the tool prints shows controls as U+FFFD: its own option, a path of the store.
case_answering controls_in_lines '' $'--dialogs=\e]0;x\a'
expect_status 1
expect_err $'quillmark: --dialogs=\uFFFD]0;x\uFFFD: the form is window or terminal'
touch "$work/"$'blocked\e[2J\u009b1m'
run_tool --env XDG_DATA_HOME="$work/"$'blocked\e[2J\u009b1m' 0612 Review
expect_status 1
expect_err "Quillmark: 登録に失敗しました。"$'\n'"quillmark: $work/"$'blocked\uFFFD[2J\uFFFD1m: Not a directory'
end_case

case_answering invalid_with_confirm $'yes\n' /c 0612-061215 Review
expect_status 1
expect_err "Quillmark: 終日予定のため、終了日時に時分は入力できません。"
end_case

start_case unreachable
mkdir -p "$work/blocked" && touch "$work/blocked/file"
run_tool --env XDG_DATA_HOME="$work/blocked/file" --stdin $'はい\n' /c 0612 Review
expect_status 1
[[ $err == *"よろしいですか？"* ]] || fail "no question before the failure: $err"
[[ $err == *"Quillmark: 登録に失敗しました。"$'\n'"quillmark: $work/blocked/file: Not a directory" ]] ||
  fail "no failure message and reason: $err"
end_case

# Rows of the appointment and task tables.
case_answering all_day '' 0612 Review@RoomA
expect_status 0
expect_err ""
expect_items calendar "VEVENT summary=Review location=RoomA start=2024-06-12 end=2024-06-13"
end_case

case_answering full_width '' ２０２４０６１２ー１５ 旅行＠京都
expect_status 0
expect_items calendar "VEVENT summary=旅行 location=京都 start=2024-06-12 end=2024-06-16"
end_case

case_answering reminder '' /A:ON 06122330-0100 Party
expect_status 0
expect_items calendar "VEVENT summary=Party start=2024-06-12T23:30:00 end=2024-06-13T01:00:00 alarm=-1 day, 23:45:00"
end_case

case_answering task_reminder '' /T /a:on 0615 Report@Office
expect_status 0
expect_items tasks "VTODO summary=Report@Office due=2024-06-15 alarm=2024-06-14T23:00:00+00:00"
expect_items calendar ""
end_case

case_answering task_dates '' /t 10-15 Report
expect_status 0
expect_items tasks "VTODO summary=Report start=2024-06-10 due=2024-06-15"
end_case

case_answering task_time '' /t 061215 Report
expect_status 1
expect_err "Quillmark: 仕事では時分の入力はできません。"
end_case

# Dates up to the year 9999 are stored as given; one that has no iCalendar form stores nothing.
case_answering year_3001 '' 30010612 Meeting
expect_status 0
expect_items calendar "VEVENT summary=Meeting start=3001-06-12 end=3001-06-13"
end_case

case_answering year_9999_timed '' 999912312300-2359 Late
expect_status 0
expect_items calendar "VEVENT summary=Late start=9999-12-31T23:00:00 end=9999-12-31T23:59:00"
end_case

case_answering task_year_5000 '' /t /a:on 20240612-50000612 X
expect_status 0
expect_items tasks "VTODO summary=X start=2024-06-12 due=5000-06-12 alarm=5000-06-11T23:00:00+00:00"
end_case

for line in '99991231 X' '99991230-1231 X'; do
    case_answering "last_day_${line%% *}" '' $line
  expect_status 1
  expect_err "Quillmark: 登録に失敗しました。"$'\n'"quillmark: the item would end after 9999-12-31, the last day a date can hold"
  expect_items calendar ""
  # nothing that the run made stays (the collection and its displayname did)
  [[ -z $(ls -A "$data") ]] || fail "left: $(cd "$data" && find . | tr "\n" " ")"
  end_case
done

# A day or month 0 is passed on as read and refused by the store, which tells why (before, the
# run ended with its message alone). 1600 as an end reads as month 16, day 0: April, day 0.
refused_date() {  # refused_date LINE DATE_AS_READ REASON
  case_answering "refused_date_${1// /_}" '' $1 X
  expect_status 1
  expect_err "Quillmark: 登録に失敗しました。"$'\n'"quillmark: $2 is not a date: $3"
  [[ -z $(ls -A "$data") ]] || fail "left: $(cd "$data" && find . | tr "\n" " ")"
  end_case
}
refused_date 1200 2024-12-00 'there is no day 0 in that month'
refused_date 0100 2025-01-00 'there is no day 0 in that month'
refused_date 00 2024-07-00 'there is no day 0 in that month'
refused_date 1218-1600 2025-04-00 'there is no day 0 in that month'
refused_date 0000 2025-00-00 'there is no month 0'
refused_date '/t 0612-1200' 2024-12-00 'there is no day 0 in that month'

# The platform's own arguments.
for flag in --help -h; do
    case_answering "help$flag" '' "$flag"
  expect_status 0
  # In the messages' language: here (C.UTF-8) as written.
  [[ $out == 使い方:* && $out == *"/a:on"* && $out == *"--dry-run"* && $out == *"quillmark/calendar"* ]] ||
    fail "usage: $out"
  [[ -e $data/quillmark ]] && fail "$flag stored something"
  end_case
done

case_answering version '' --version
expect_status 0
[[ $out =~ ^quillmark\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "version: $out"
end_case

# Output that cannot be written is a failure with its reason (before, status 0 and the text lost).
start_case output_lost
"$quillmark" --help >/dev/full 2>"$work/err"
status=$? err=$(cat "$work/err")
expect_status 1
expect_err "quillmark: standard output: No space left on device"
"$quillmark" --version >&- 2>"$work/err"
status=$? err=$(cat "$work/err")
expect_status 1
expect_err "quillmark: standard output: Bad file descriptor"
end_case

case_answering help_in_line '' 0612 --help
expect_status 0
expect_items calendar "VEVENT summary=--help start=2024-06-12 end=2024-06-13"
end_case

case_answering short_help_in_line '' 0612 -h
expect_status 0
expect_items calendar "VEVENT summary=-h start=2024-06-12 end=2024-06-13"
end_case

# An answer that never ends is no answer, at once (bounded here by timeout, not by the tool).
start_case endless_answer
run_tool --timeout 20 --env XDG_DATA_HOME="$work/endless" /c 0612 X </dev/zero
expect_status 0
[[ -e $work/endless/quillmark ]] && fail "the store was opened"
end_case

case_answering invalid_utf8 '' 0612 $'Re\xffview'
expect_status 0
expect_items calendar "VEVENT summary=Re�view start=2024-06-12 end=2024-06-13"
end_case

finish_cases
