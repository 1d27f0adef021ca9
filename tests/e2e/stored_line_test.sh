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

# Rows: arguments | the Japanese line | the English line.
rows=(
  "/a:on 1213 Dentist@Clinic|予定「Dentist」を登録しました: 場所 Clinic、終日 2027/12/13 (月)、リマインダーあり、保存先 Quillmark calendar|Stored the appointment \"Dentist\": at Clinic, all day 2027/12/13 (Mon), reminder set, in Quillmark calendar"
  "12131430-1600 会議@第3会議室|予定「会議」を登録しました: 場所 第3会議室、2027/12/13 14:30 (月) 〜 2027/12/13 16:00 (月)、リマインダーなし、保存先 Quillmark calendar|Stored the appointment \"会議\": at 第3会議室, 2027/12/13 14:30 (Mon) to 2027/12/13 16:00 (Mon), no reminder, in Quillmark calendar"
  "1218-1601 Trip|予定「Trip」を登録しました: 終日 2026/12/18 (金) 〜 2027/04/01 (木)、リマインダーなし、保存先 Quillmark calendar|Stored the appointment \"Trip\": all day, 2026/12/18 (Fri) to 2027/04/01 (Thu), no reminder, in Quillmark calendar"
  "12182460 Late|予定「Late」を登録しました: 2026/12/19 01:00 (土) 〜 2026/12/19 02:00 (土)、リマインダーなし、保存先 Quillmark calendar|Stored the appointment \"Late\": 2026/12/19 01:00 (Sat) to 2026/12/19 02:00 (Sat), no reminder, in Quillmark calendar"
  "/t /a:on 15-1220 Report|仕事「Report」を登録しました: 開始日 2026/12/15 (火)、期限 2026/12/20 (日)、リマインダーあり、保存先 Quillmark tasks|Stored the task \"Report\": starting 2026/12/15 (Tue), due 2026/12/20 (Sun), reminder set, in Quillmark tasks"
  "/t Someday|仕事「Someday」を登録しました: 期限なし、リマインダーなし、保存先 Quillmark tasks|Stored the task \"Someday\": no due date, no reminder, in Quillmark tasks"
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
    expect_equal "the line for '$arguments'" "$out" "$wanted"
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

finish_cases
