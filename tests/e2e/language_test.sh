#!/usr/bin/env bash
# The built tool in the user's language, chosen from the environment as gettext chooses it, with
# the catalogues it finds beside itself in the build tree: the refusal, the question, the store's
# failure, a configuration error and --help, under C.UTF-8 and ja_JP.UTF-8 (the Japanese texts,
# byte for byte as without catalogues), en_US.UTF-8 and LANGUAGE=de:en with de_DE.UTF-8 (English:
# German has no catalogue, English is next). The answers y, yes and はい, half- or full-width,
# are Yes in every language. Needs the locales that scripts/install-deps.sh generates.
# Usage: language_test.sh PATH/TO/quillmark
source "$(dirname "$0")/../support/harness.sh"
export TZ=UTC
unset LC_ALL LC_MESSAGES LC_CTYPE LANGUAGE LANG
: >"$work/empty.toml"
export QUILLMARK_CONFIG=$work/empty.toml
tool_command=(faketime '2024-06-10 14:25:00' "$1")

for locale in ja_JP.utf8 en_US.utf8 de_DE.utf8; do
  if ! locale -a | grep -qx "$locale"; then
    give_up "the locale $locale is not generated (scripts/install-deps.sh generates it)"
  fi
done

# The four surroundings: name|environment (assignments for env).
languages=(
  "C|LANG=C.UTF-8"
  "ja|LANG=ja_JP.UTF-8"
  "en|LANG=en_US.UTF-8"
  "de:en|LANGUAGE=de:en LANG=de_DE.UTF-8"
)

# run_in_language LANGUAGE_ENV ANSWER ARGS...: runs the tool in the environment LANGUAGE_ENV
# (assignments), ANSWER on its standard input, in the case's data home $data emptied first
# ($data_home instead when set); leaves status, out and err.
run_in_language() {
  local answer=$2 options=() assignment
  for assignment in $1; do options+=(--env "$assignment"); done
  shift 2
  rm -rf "$data"
  mkdir "$data"
  run_tool "${options[@]}" --env XDG_DATA_HOME="${data_home:-$data}" --stdin "$answer" -- "$@"
}

japanese_question="Quillmark: 以下の予定を登録します。よろしいですか？
件名:Meeting
場所:Room3
開始:2024/06/12 14:30
終了:2024/06/12 16:00
終日：いいえ
[y/N] "
english_question="Quillmark: Register this appointment?
Subject: Meeting
Location: Room3
Start: 2024/06/12 14:30
End: 2024/06/12 16:00
All day: no
[y/N] "
japanese_task_question="Quillmark: 以下の仕事を登録します。よろしいですか？
件名:Report
開始日:2024/06/12
期限:2024/06/15
"
english_task_question="Quillmark: Register this task?
Subject: Report
Start date: 2024/06/12
Due: 2024/06/15
"
# A data home that is a file: no collection can be made below it.
: >"$work/not-a-directory"

for entry in "${languages[@]}"; do
  name=${entry%%|*} environment=${entry#*|}
  if [[ $name == C || $name == ja ]]; then
    refusal="Quillmark: 入力形式が間違っています。"
    blank_hint="場所は最初の空白で終わります"
    usage="使い方: quillmark [--dialogs=形式] [--dry-run] [オプション] [開始][-終了] 件名[@場所]"
    end_before_start="Quillmark: 開始日時より終了日時が小さいです。"
    question=$japanese_question task_question=$japanese_task_question
    not_stored="Quillmark: 登録に失敗しました。"
  else
    refusal="Quillmark: The input is not in a valid format."
    blank_hint="a location ends at the first blank"
    usage="Usage: quillmark [--dialogs=FORM] [--dry-run] [OPTIONS] [START][-END] SUBJECT[@LOCATION]"
    end_before_start="Quillmark: The end is before the start."
    question=$english_question task_question=$english_task_question
    not_stored="Quillmark: The item could not be stored."
  fi
  # Reason lines are English but where a Japanese catalogue is chosen; --help speaks as the
  # messages do.
  if [[ $name == ja ]]; then
    no_data_home="quillmark: データの置き場所がありません: XDG_DATA_HOME も HOME も絶対パスではありません"
    unknown_key="quillmark: $work/bad.toml:1: 不明なキー \"colour\" です（使えるキー: calendar, tasks, timezone）"
    syntax="quillmark: $work/syntax.toml の 1 行 12 桁目: TOML として正しくありません: "
  else
    no_data_home="quillmark: no data directory: neither XDG_DATA_HOME nor HOME is an absolute path"
    unknown_key="quillmark: $work/bad.toml:1: unknown key \"colour\" (known: calendar, tasks, timezone)"
    syntax="quillmark: $work/syntax.toml, line 1, column 12: not valid TOML: "
  fi

  start_case "$name: refusals"
  run_in_language "$environment" '' 'Review@Room' A
  expect_equal "status" "$status" 1
  expect_equal "stderr" "$err" "$refusal"$'\n'"$blank_hint"
  run_in_language "$environment" '' 20240612-20240611 Trip
  expect_equal "stderr" "$err" "$end_before_start"
  end_case

  start_case "$name: the question, declined"
  run_in_language "$environment" $'n\n' /c 06121430-1600 Meeting@Room3
  expect_equal "status" "$status" 0
  expect_equal "stderr" "$err" "$question"
  [[ -z $(ls -A "$data") ]] || fail "something was stored"
  run_in_language "$environment" $'no\n' /c /t 0612-0615 Report
  expect_equal "task stderr" "$err" "$task_question[y/N] "
  end_case

  start_case "$name: y, yes and はい answer Yes"
  for answer in y yes YES はい ｙ ｙｅｓ ＹＥＳ ' はい '; do
    run_in_language "$environment" "$answer"$'\n' /c 06121430-1600 Meeting@Room3
    expect_equal "status for '$answer'" "$status" 0
    stored=$(find "$data" -name '*.ics' 2>/dev/null | wc -l)
    expect_equal "items stored for '$answer'" "$stored" 1
  done
  end_case

  start_case "$name: the store fails"
  data_home=$work/not-a-directory run_in_language "$environment" '' 0612 Review
  expect_equal "status" "$status" 1
  expect_equal "first line" "$(head -1 <<<"$err")" "$not_stored"
  # The system's reason comes in the C library's words for the language.
  reason=$(sed -n 2p <<<"$err")
  [[ $reason == "quillmark: $work/not-a-directory: "?* ]] || fail "reason line '$reason'"
  [[ $name == C ]] && expect_equal "reason line" "$reason" "quillmark: $work/not-a-directory: Not a directory"
  data_home=relative HOME=relative run_in_language "$environment" '' 0612 Review
  expect_equal "stderr without a data home" "$err" "$not_stored"$'\n'"$no_data_home"
  end_case

  start_case "$name: a configuration error"
  echo 'colour = "blue"' >"$work/bad.toml"
  QUILLMARK_CONFIG=$work/bad.toml run_in_language "$environment" '' 0612 Review
  expect_equal "status" "$status" 1
  expect_equal "stderr" "$err" "$unknown_key"
  # The TOML reader's own detail stays English, in a line of the user's language.
  echo 'timezone = ' >"$work/syntax.toml"
  QUILLMARK_CONFIG=$work/syntax.toml run_in_language "$environment" '' 0612 Review
  expect_equal "syntax error" "$err" "${syntax}Error while parsing key-value pair: expected value, saw '\\n'"
  end_case

  start_case "$name: --help"
  run_in_language "$environment" '' --help
  expect_equal "status" "$status" 0
  expect_equal "first line" "$(head -1 <<<"$out")" "$usage"
  end_case
done

# Without catalogues the texts are today's: byte for byte what the C locale shows.
start_case "C: byte for byte"
run_in_language "LANG=C.UTF-8" $'n\n' /c 06121430-1600 Meeting@Room3
printf '%s' "$japanese_question" | cmp -s - "$work/err" || fail "the question differs in its bytes"
run_in_language "LANG=C.UTF-8" '' 'Review@Room' A
printf '%s\n' "Quillmark: 入力形式が間違っています。" "場所は最初の空白で終わります" | cmp -s - "$work/err" ||
  fail "the refusal differs in its bytes"
end_case

finish_cases
