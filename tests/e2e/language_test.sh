#!/usr/bin/env bash
# The built tool in the user's language, chosen from the environment as gettext chooses it, with
# the catalogues it finds beside itself in the build tree: the refusal, the question, the store's
# failure, a configuration error and --help, under C.UTF-8 and ja_JP.UTF-8 (the Japanese texts,
# byte for byte as without catalogues), en_US.UTF-8 and LANGUAGE=de:en with de_DE.UTF-8 (English:
# German has no catalogue, English is next). The answers y, yes and はい, half- or full-width,
# are Yes in every language. Needs the locales that scripts/install-deps.sh generates.
# Usage: language_test.sh PATH/TO/quillmark
set -u
quillmark=$1
export TZ=UTC
unset DISPLAY WAYLAND_DISPLAY QUILLMARK_DIALOGS LC_ALL LC_MESSAGES LC_CTYPE LANGUAGE LANG
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/empty.toml"
export QUILLMARK_CONFIG=$work/empty.toml
failures=0
passes=0

fail() {
  echo "FAIL: $case_name: $*"
  failures=$((failures + 1))
}

for locale in ja_JP.utf8 en_US.utf8 de_DE.utf8; do
  if ! locale -a | grep -qx "$locale"; then
    echo "FAIL: the locale $locale is not generated (scripts/install-deps.sh generates it)"
    exit 1
  fi
done

# The four surroundings: name|environment (assignments for env).
languages=(
  "C|LANG=C.UTF-8"
  "ja|LANG=ja_JP.UTF-8"
  "en|LANG=en_US.UTF-8"
  "de:en|LANGUAGE=de:en LANG=de_DE.UTF-8"
)

# run LANGUAGE_ENV ANSWER ARGS...: runs the tool (a fresh data home, a fixed day); leaves status,
# out and err.
run() {
  local environment=$1 answer=$2
  shift 2
  rm -rf "$work/data"
  mkdir "$work/data"
  # shellcheck disable=SC2086  # the assignments split into words for env
  printf '%s' "$answer" | env $environment XDG_DATA_HOME="${data_home:-$work/data}" \
    faketime '2024-06-10 14:25:00' "$quillmark" "$@" >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

expect() { # what value wanted
  [[ $2 == "$3" ]] || fail "$1:"$'\n'"$2"$'\n'"wanted:"$'\n'"$3"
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
    end_before_start="Quillmark: 開始日時より終了日時が小さいです。"
    question=$japanese_question task_question=$japanese_task_question
    not_stored="Quillmark: 登録に失敗しました。"
  else
    refusal="Quillmark: The input is not in a valid format."
    end_before_start="Quillmark: The end is before the start."
    question=$english_question task_question=$english_task_question
    not_stored="Quillmark: The item could not be stored."
  fi
  # Reason lines and --help are English but where a Japanese catalogue is chosen.
  if [[ $name == ja ]]; then
    no_data_home="quillmark: データの置き場所がありません: XDG_DATA_HOME も HOME も絶対パスではありません"
    unknown_key="quillmark: $work/bad.toml:1: 不明なキー \"colour\" です（使えるキー: calendar, tasks, timezone）"
    usage="使い方: quillmark [--dialogs=形式] [オプション] [開始][-終了] 件名[@場所]"
  else
    no_data_home="quillmark: no data directory: neither XDG_DATA_HOME nor HOME is an absolute path"
    unknown_key="quillmark: $work/bad.toml:1: unknown key \"colour\" (known: calendar, tasks, timezone)"
    usage="Usage: quillmark [--dialogs=FORM] [OPTIONS] [START][-END] SUBJECT[@LOCATION]"
  fi

  f=$failures
  case_name="$name: refusals"
  run "$environment" '' 'Review@Room' A
  expect "status" "$status" 1
  expect "stderr" "$err" "$refusal"
  run "$environment" '' 20240612-20240611 Trip
  expect "stderr" "$err" "$end_before_start"
  [[ $failures == "$f" ]] && passes=$((passes + 1))

  f=$failures
  case_name="$name: the question, declined"
  run "$environment" $'n\n' /c 06121430-1600 Meeting@Room3
  expect "status" "$status" 0
  expect "stderr" "$err" "$question"
  [[ -z $(ls -A "$work/data") ]] || fail "something was stored"
  run "$environment" $'no\n' /c /t 0612-0615 Report
  expect "task stderr" "$err" "$task_question[y/N] "
  [[ $failures == "$f" ]] && passes=$((passes + 1))

  f=$failures
  case_name="$name: y, yes and はい answer Yes"
  for answer in y yes YES はい ｙ ｙｅｓ ＹＥＳ ' はい '; do
    run "$environment" "$answer"$'\n' /c 06121430-1600 Meeting@Room3
    expect "status for '$answer'" "$status" 0
    stored=$(find "$work/data" -name '*.ics' 2>/dev/null | wc -l)
    expect "items stored for '$answer'" "$stored" 1
  done
  [[ $failures == "$f" ]] && passes=$((passes + 1))

  f=$failures
  case_name="$name: the store fails"
  data_home=$work/not-a-directory run "$environment" '' 0612 Review
  expect "status" "$status" 1
  expect "first line" "$(head -1 <<<"$err")" "$not_stored"
  # The system's reason comes in the C library's words for the language.
  reason=$(sed -n 2p <<<"$err")
  [[ $reason == "quillmark: $work/not-a-directory: "?* ]] || fail "reason line '$reason'"
  [[ $name == C ]] && expect "reason line" "$reason" "quillmark: $work/not-a-directory: Not a directory"
  data_home=relative HOME=relative run "$environment" '' 0612 Review
  expect "stderr without a data home" "$err" "$not_stored"$'\n'"$no_data_home"
  [[ $failures == "$f" ]] && passes=$((passes + 1))

  f=$failures
  case_name="$name: a configuration error"
  echo 'colour = "blue"' >"$work/bad.toml"
  QUILLMARK_CONFIG=$work/bad.toml run "$environment" '' 0612 Review
  expect "status" "$status" 1
  expect "stderr" "$err" "$unknown_key"
  [[ $failures == "$f" ]] && passes=$((passes + 1))

  f=$failures
  case_name="$name: --help"
  run "$environment" '' --help
  expect "status" "$status" 0
  expect "first line" "$(head -1 <<<"$out")" "$usage"
  [[ $failures == "$f" ]] && passes=$((passes + 1))
done

# Without catalogues the texts are today's: byte for byte what the C locale shows.
f=$failures
case_name="C: byte for byte"
run "LANG=C.UTF-8" $'n\n' /c 06121430-1600 Meeting@Room3
printf '%s' "$japanese_question" | cmp -s - "$work/err" || fail "the question differs in its bytes"
run "LANG=C.UTF-8" '' 'Review@Room' A
printf '%s\n' "Quillmark: 入力形式が間違っています。" | cmp -s - "$work/err" || fail "the refusal differs in its bytes"
[[ $failures == "$f" ]] && passes=$((passes + 1))

echo "$passes passed, $failures failed"
[[ $failures == 0 ]]
