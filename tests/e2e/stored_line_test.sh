#!/usr/bin/env bash
# The line that says what was stored, on a terminal: the built tool with its standard output on a
# pseudo-terminal (on_terminal.py), its clock fixed on 2026-12-14 (libfaketime), so that short
# dates roll over into the next year and the line must show that year and its weekday. In the C
# and Japanese locales the line is Japanese, in the English one English. A declined question says
# that nothing was stored. With standard output on a pipe nothing is printed, as before.
# Usage: stored_line_test.sh PATH/TO/quillmark
source "$(dirname "$0")/../support/harness.sh"
quillmark=$1
require faketime /usr/bin/python3
export TZ=JST-9 FAKETIME_DONT_FAKE_MONOTONIC=1
unset LC_ALL LC_MESSAGES LANGUAGE QUILLMARK_CONFIG
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
now='2026-12-14 10:00:00'
terminal=("/usr/bin/python3" "$e2e_dir/on_terminal.py" 30)
for locale in ja_JP.utf8 en_US.utf8; do
  locale -a | grep -qx "$locale" || give_up "the locale $locale is not generated (scripts/install-deps.sh generates it)"
done

# on_terminal LANG ANSWER ARGS...: the tool in a fresh data home, standard output on a terminal.
on_terminal() {
  local lang=$1 answer=$2
  shift 2
  rm -rf "$work/data"
  tool_command=("${terminal[@]}" faketime "$now" "$quillmark")
  run_tool --env LANG="$lang" --env XDG_DATA_HOME="$work/data" --stdin "$answer" -- "$@"
}

# Rows: arguments | the Japanese lines | the English lines; "\n" between the line and each
# caution after it.
rows=(
  "/a:on 1213 Dentist@Clinic|予定「Dentist」を登録しました: 場所 Clinic、終日 2027/12/13 (月)、リマインダー 2027/12/12 (日) 23:45、保存先 Quillmark calendar\n終日予定のリマインダーは前日に鳴ります: 2027/12/12 23:45|Stored the appointment \"Dentist\": at Clinic, all day 2027/12/13 (Mon), reminder at 2027/12/12 (Sun) 23:45, in Quillmark calendar\nthe reminder of an all-day item rings the day before: 2027/12/12 23:45"
  "12131430-1600 会議@第3会議室|予定「会議」を登録しました: 場所 第3会議室、2027/12/13 (月) 14:30〜16:00、リマインダーなし、保存先 Quillmark calendar|Stored the appointment \"会議\": at 第3会議室, 2027/12/13 (Mon) 14:30–16:00, no reminder, in Quillmark calendar"
  "/a:on 12161000 Call|予定「Call」を登録しました: 2026/12/16 (水) 10:00〜11:00、リマインダー 09:45、保存先 Quillmark calendar|Stored the appointment \"Call\": 2026/12/16 (Wed) 10:00–11:00, reminder at 09:45, in Quillmark calendar"
  "12182300-0100 Night|予定「Night」を登録しました: 2026/12/18 (金) 23:00 〜 2026/12/19 (土) 01:00、リマインダーなし、保存先 Quillmark calendar|Stored the appointment \"Night\": 2026/12/18 (Fri) 23:00 – 2026/12/19 (Sat) 01:00, no reminder, in Quillmark calendar"
  "1218-1601 Trip|予定「Trip」を登録しました: 終日 2026/12/18 (金) 〜 2027/04/01 (木)、リマインダーなし、保存先 Quillmark calendar\n「1601」の月 16 は12を超えるため繰り越し、2027/04/01 になりました\n「1601」は 2027/04/01、開始の翌年に終わります|Stored the appointment \"Trip\": all day 2026/12/18 (Fri) – 2027/04/01 (Thu), no reminder, in Quillmark calendar\n\"1601\" was read as month 16, which is past 12: carried to 2027/04/01\n\"1601\" ends 2027/04/01, in the year after its start"
  "12182460 Late|予定「Late」を登録しました: 2026/12/19 (土) 01:00〜02:00、リマインダーなし、保存先 Quillmark calendar\n「12182460」の時 24 は24以上のため繰り越し、2026/12/19 01:00 になりました\n「12182460」の分 60 は60以上のため繰り越し、2026/12/19 01:00 になりました|Stored the appointment \"Late\": 2026/12/19 (Sat) 01:00–02:00, no reminder, in Quillmark calendar\n\"12182460\": hour 24 is 24 or more: carried to 2026/12/19 01:00\n\"12182460\": minute 60 is 60 or more: carried to 2026/12/19 01:00"
  "/t /a:on 15-1220 Report|仕事「Report」を登録しました: 開始日 2026/12/15 (火)、期限 2026/12/20 (日)、リマインダー 08:00、保存先 Quillmark tasks|Stored the task \"Report\": starting 2026/12/15 (Tue), due 2026/12/20 (Sun), reminder at 08:00, in Quillmark tasks"
  "/t Someday|仕事「Someday」を登録しました: 期限なし、リマインダーなし、保存先 Quillmark tasks|Stored the task \"Someday\": no due date, no reminder, in Quillmark tasks"
  "-t 1215 Hyphen|予定「-t 1215 Hyphen」を登録しました: 終日 2026/12/14 (月)、リマインダーなし、保存先 Quillmark calendar\n「-t」はオプションではありません。オプションは先頭の --dialogs=FORM と --dry-run、続く /c、/t、/a:on、/a:off です|Stored the appointment \"-t 1215 Hyphen\": all day 2026/12/14 (Mon), no reminder, in Quillmark calendar\n\"-t\" is not an option; the options are --dialogs=FORM and --dry-run first, then /c, /t, /a:on and /a:off"
)

for lang in C.UTF-8 ja_JP.UTF-8 en_US.UTF-8; do
  start_case "$lang: the line after a stored item"
  for row in "${rows[@]}"; do
    IFS='|' read -r arguments japanese english <<<"$row"
    # shellcheck disable=SC2086 # the row's arguments are words
    on_terminal "$lang" '' $arguments
    expect_status 0
    expect_err ""
    [[ $lang == en_US.UTF-8 ]] && wanted=$english || wanted=$japanese
    expect_equal "the line for '$arguments'" "$out" "${wanted//\\n/$'\n'}"
  done
  end_case

  start_case "$lang: a declined question stores nothing and says so"
  on_terminal "$lang" $'n\n' /c 0612 Review
  expect_status 0
  [[ $lang == en_US.UTF-8 ]] && wanted="Nothing was stored." || wanted="何も登録しませんでした。"
  expect_equal "stdout" "$out" "$wanted"
  [[ -e $work/data/quillmark ]] && fail "something was stored"
  end_case
done

start_case "the collection's own name; texts shown as a box shows them, on one line"
mkdir -p "$work/config/quillmark" "$work/personal"
printf 'Personal\n' >"$work/personal/displayname"
printf 'calendar = "%s"\n' "$work/personal" >"$work/config/quillmark/config.toml"
on_terminal C.UTF-8 '' 1213 $'A\tB\e[31mC'
expect_status 0
expect_equal "stdout" "$out" "予定「A�B�[31mC」を登録しました: 終日 2027/12/13 (月)、リマインダーなし、保存先 Personal"
rm "$work/config/quillmark/config.toml"
end_case

start_case "nothing on a pipe"
tool_command=(faketime "$now" "$quillmark")
run_tool --env XDG_DATA_HOME="$work/piped" -- 12131430-1600 会議@第3会議室
expect_status 0
expect_equal "stdout" "$out" ""
expect_err ""
expect_items "$work/piped/quillmark/calendar" \
  "VEVENT summary=会議 location=第3会議室 start=2027-12-13T14:30:00 end=2027-12-13T16:00:00"
end_case

start_case "no line when nothing was stored"
: >"$work/not-a-directory"
tool_command=("${terminal[@]}" faketime "$now" "$quillmark")
run_tool --env XDG_DATA_HOME="$work/not-a-directory" -- 1213 Dentist
expect_status 1
expect_equal "stdout" "$out" ""
on_terminal C.UTF-8 '' Review@Room A
expect_status 1
expect_equal "stdout of a refused line" "$out" ""
end_case

start_case "/c on a terminal: the cautions before the question, not again after the line"
rm -rf "$work/data"
tool_command=("/usr/bin/python3" "$e2e_dir/on_terminal.py" --with-errors 30 faketime "$now" "$quillmark")
run_tool --env LANG=C.UTF-8 --env XDG_DATA_HOME="$work/data" --stdin $'y\n' -- /c 1232 Party
expect_status 0
expect_equal "the terminal" "$out" "「1232」の日 32 はその月の末日を過ぎるため繰り越し、2027/01/01 になりました
Quillmark: 以下の予定を登録します。よろしいですか？
件名:Party
開始:2027/01/01
終了:2027/01/01
終日：はい
[y/N] 予定「Party」を登録しました: 終日 2027/01/01 (金)、リマインダーなし、保存先 Quillmark calendar"
end_case

start_case "cautions: nothing on a pipe, the item as without them"
tool_command=(faketime "$now" "$quillmark")
run_tool --env XDG_DATA_HOME="$work/piped-cautions" -- 1232 Party
expect_status 0
expect_equal "stdout" "$out" ""
expect_err ""
expect_items "$work/piped-cautions/quillmark/calendar" "VEVENT summary=Party start=2027-01-01 end=2027-01-02"
end_case

# --dry-run: the line read as a storing run reads it, told on standard output whatever it is,
# nothing stored and nothing in the history.
dry_rows=(
  "C.UTF-8|1232 Party|予定「Party」を登録します（--dry-run のため保存しません）: 終日 2027/01/01 (金)、リマインダーなし
「1232」の日 32 はその月の末日を過ぎるため繰り越し、2027/01/01 になりました"
  "en_US.UTF-8|1232 Party|Would store the appointment \"Party\": all day 2027/01/01 (Fri), no reminder
\"1232\": day 32 is past the month's last day: carried to 2027/01/01"
  "C.UTF-8|/c /a:on 12151000-1130 Review@RoomA|予定「Review」を登録します（--dry-run のため保存しません）: 場所 RoomA、2026/12/15 (火) 10:00〜11:30、リマインダー 09:45"
  "en_US.UTF-8|/t /a:on 1220 Report|Would store the task \"Report\": due 2026/12/20 (Sun), reminder at 08:00"
)
for row in "${dry_rows[@]}"; do
  IFS='|' read -r -d '' lang arguments wanted <<<"$row" || true
  wanted=${wanted%$'\n'}
  for form in "" --dialogs=terminal; do
    start_case "--dry-run $form ($lang) $arguments"
    tool_command=(faketime "$now" "$quillmark")
    # shellcheck disable=SC2086 # the row's arguments are words; an empty form is none
    run_tool --env LANG="$lang" --env XDG_DATA_HOME="$work/dry" --env XDG_STATE_HOME="$work/dry-state" -- $form --dry-run $arguments
    expect_status 0
    expect_err ""
    expect_equal "stdout" "$out" "$wanted"
    [[ -e $work/dry ]] && fail "something was stored"
    [[ -e $work/dry-state ]] && fail "the history has a line"
    end_case
  done
done

start_case "--dry-run of a refused line: the message and its hint, status 1"
tool_command=(faketime "$now" "$quillmark")
run_tool --env LANG=C.UTF-8 --env XDG_DATA_HOME="$work/dry" -- --dry-run 1215 打合せ@会議室 3F
expect_status 1
expect_equal "stdout" "$out" ""
expect_err $'Quillmark: 入力形式が間違っています。\n場所は最初の空白で終わります'
run_tool --env LANG=en_US.UTF-8 --env XDG_DATA_HOME="$work/dry" -- --dry-run Meeting @ Room3
expect_status 1
expect_err $'Quillmark: The input is not in a valid format.\nnothing follows the at-sign: write the location right after it, without a blank'
[[ -e $work/dry ]] && fail "something was stored"
end_case

finish_cases
