#!/usr/bin/env bash
# End-to-end runs of the built tool with a configuration file and with store paths that fail:
# errors in the configuration refuse the run with one line before anything is asked or stored;
# configured collections are used as they are; a broken collection of one kind never stops the
# other; a store failure names the path and the system's reason; a failed open leaves nothing it
# made.
# Usage: config_test.sh PATH/TO/quillmark
source "$(dirname "$0")/../support/harness.sh"
tool_command=("$1")
unset QUILLMARK_CONFIG XDG_DATA_HOME
export TZ=JST-9

# start NAME: starts the case NAME in a fresh home with an XDG_CONFIG_HOME and XDG_DATA_HOME
# below it.
start() {
  start_case "$1"
  home=$work/$1
  mkdir -p "$home/config/quillmark" "$home/data"
  export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data
  config=$home/config/quillmark/config.toml
}

# run_answering ANSWER ARGS...: runs the tool, ANSWER on its standard input.
run_answering() {
  local answer=$1
  shift
  run_tool --stdin "$answer" -- "$@"
}

expect_tree() {  # expect_tree DIR LISTING: every path below DIR, sorted
  local found
  found=$(cd "$1" 2>/dev/null && find . -mindepth 1 | sort | tr '\n' ' ')
  [[ $found == "$2" ]] || fail "below $1: '$found', wanted '$2'"
}

# Errors in the file: one line naming it, status 1, no question, nothing stored.
config_error() {  # config_error NAME CONTENT EXPECTED_LINE
  start "$1"
  mkdir -p "$home/cal"
  printf '%s' "$2" >"$config"
  run_answering $'yes\n' /c 202406121430-1600 Meeting
  expect_status 1
  expect_err "${3//\{file\}/$config}"
  expect_tree "$home/data" ""
  end_case
}
config_error unknown_key $'calendar = "~/cal"\ncolor = "red"\n' \
  'quillmark: {file}:2: unknown key "color" (known: calendar, tasks, timezone)'
config_error wrong_type $'timezone = 9\n' \
  'quillmark: {file}:1: "timezone" must be a string: "local", "floating" or a zone name'
config_error relative_path $'tasks = "cal"\n' 'quillmark: {file}:1: "tasks" is not an absolute path: "cal"'
config_error missing_collection $'tasks = "~/nowhere"\n' \
  "quillmark: {file}:1: \"tasks\": $work/missing_collection/nowhere: No such file or directory"
config_error unknown_zone $'timezone = "Mars/Olympus"\n' \
  'quillmark: {file}:1: "timezone": "Mars/Olympus" is not "local", "floating" or a zone of the zone database'
config_error syntax $'calendar = "~/cal\n' \
  'quillmark: {file}, line 1, column 18: not valid TOML: Error while parsing string: unescaped control characters other than TAB (U+0009) are explicitly prohibited'
# A character outside ASCII where the reader asks for a blank: one line (it was undefined
# behaviour in the TOML reader).
config_error letter_after_value $'timezone = "UTC" \u00e9\n' \
  $'quillmark: {file}, line 1, column 18: not valid TOML: Error while parsing key-value pair: expected a comment or whitespace, saw \'\u00e9\''

# Controls in a value are shown as U+FFFD: C1 as C0 (U+009B is a terminal's CSI, a line feed
# would start a line of its own).
config_error controls $'calendar = "/tmp/\\u009b31m\\u001b[2J\\nx"\n' \
  $'quillmark: {file}:1: "calendar": /tmp/\uFFFD31m\uFFFD[2J\uFFFDx: No such file or directory'

# A NUL in a path is refused: the path was used cut at it.
config_error nul_in_path $'calendar = "/tmp\\u0000x"\n' \
  'quillmark: {file}:1: "calendar" holds a NUL character, which no path or name may hold'

# Another user's ~ is not understood; a bad value is quoted cut to 80 octets.
config_error other_users_home $'calendar = "~alice/cal"\n' \
  'quillmark: {file}:1: "calendar": "~alice/cal": only ~ and ~/ (your home) are understood, not ~user/'
long_zone=$(printf 'z%.0s' $(seq 60000))
config_error long_value "timezone = \"$long_zone\""$'\n' \
  "quillmark: {file}:1: \"timezone\": \"${long_zone:0:80}...\" is not \"local\", \"floating\" or a zone of the zone database"

# Only a regular file of a sane size is read: /dev/zero was read until memory ran out, a FIFO
# blocked the run for ever (bounded here by timeout, not by the tool).
start not_regular
mkfifo "$home/fifo"
head -c 70000 /dev/zero | tr '\0' '#' >"$home/big.toml"
for named in /dev/zero "$home/fifo" "$home/big.toml"; do
  run_tool --env QUILLMARK_CONFIG="$named" --timeout 20 202406121430-1600 Meeting </dev/null
  expect_status 1
  case $named in
    *.toml) expect_err "quillmark: $named: longer than 65536 bytes: not a configuration file" ;;
    *) expect_err "quillmark: $named: not a regular file" ;;
  esac
done
ln -s "$home/fifo" "$config"  # the default file too
run_answering '' 202406121430-1600 Meeting
expect_status 1
expect_err "quillmark: $config: not a regular file"
expect_tree "$home/data" ""
end_case

start named_file_missing
QUILLMARK_CONFIG=$home/elsewhere.toml run_answering '' 202406121430-1600 Meeting
expect_status 1
expect_err "quillmark: $home/elsewhere.toml: No such file or directory"
expect_tree "$home/data" ""
end_case

start named_file
mkdir -p "$home/mine"
printf 'calendar = "%s"\n' "$home/mine" >"$home/elsewhere.toml"
printf 'calendar = "/nowhere"\n' >"$config"  # not read: QUILLMARK_CONFIG names the file
QUILLMARK_CONFIG=$home/elsewhere.toml run_answering '' 202406121430-1600 Meeting
expect_status 0
[[ $(ls "$home/mine") == *.ics ]] || fail "nothing in the named file's collection"
end_case

# Configured collections are used as they are: nothing but the item is written into them; a
# default collection of the other kind is made as before.
start configured
mkdir -p "$home/calendars/work" "$home/calendars/todo"
printf '# mine\ncalendar = "~/calendars/work/"\ntasks = "%s"\ntimezone = "local"\n' "$home/calendars/todo" >"$config"
run_answering '' 202406121430-1600 Meeting@Room3
expect_status 0
expect_err ""
names=$(ls -A "$home/calendars/work")
[[ $names =~ ^[0-9a-f-]{36}\.ics$ ]] || fail "the calendar holds: $names"
run_answering '' /t 20240615 Report
expect_status 0
[[ $(ls -A "$home/calendars/todo") =~ ^[0-9a-f-]{36}\.ics$ ]] || fail "the task list holds: $(ls -A "$home/calendars/todo")"
expect_tree "$home/data" ""
end_case

# With no file, TZ decides: a zone name gives TZID, a POSIX rule floating times.
start local_zone
TZ=Asia/Tokyo run_answering '' 202406121430-1600 Meeting
expect_status 0
item=$(cat "$home"/data/quillmark/calendar/*.ics)
[[ $item == *$'\r\nDTSTART;TZID=Asia/Tokyo:20240612T143000\r\nDTEND;TZID=Asia/Tokyo:20240612T160000\r\n'* ]] ||
  fail "not in Asia/Tokyo: $item"
[[ $item == *$'\r\nBEGIN:VTIMEZONE\r\nTZID:Asia/Tokyo\r\n'* ]] || fail "no VTIMEZONE: $item"
rm "$home"/data/quillmark/calendar/*.ics
TZ=JST-9 run_answering '' 202406121430-1600 Meeting
item=$(cat "$home"/data/quillmark/calendar/*.ics)
[[ $item == *$'\r\nDTSTART:20240612T143000\r\nDTEND:20240612T160000\r\n'* && $item != *VTIMEZONE* ]] ||
  fail "not floating: $item"
end_case

# A broken collection of one kind never stops the other.
start other_kind_broken
mkdir -p "$home/data/quillmark"
echo 'in the way' >"$home/data/quillmark/tasks"
run_answering '' 202406121430-1600 Meeting
expect_status 0
expect_err ""
run_answering '' /t 20240615 Report
expect_status 1
expect_err "Quillmark: 登録に失敗しました。"$'\n'"quillmark: $home/data/quillmark/tasks: Not a directory"
end_case

# The store's directories are made only below an existing home; before, the missing home and
# its parents were made.
start home_missing
unset XDG_DATA_HOME
HOME=$home/gone/home run_answering '' 202406121430-1600 Meeting
expect_status 1
expect_err "Quillmark: 登録に失敗しました。"$'\n'"quillmark: $home/gone/home: No such file or directory"
[[ -e $home/gone ]] && fail "the missing home was made"
HOME=$home run_answering '' 202406121430-1600 Meeting
expect_status 0
[[ -f $home/.local/share/quillmark/calendar/displayname && -f $home/.local/share/quillmark/tasks/displayname ]] ||
  fail "not made below the existing home: $(cd "$home" && find .local)"
end_case

# A data directory that does not exist yet is made with its missing parents, each 0700 (it was
# refused for a while); the home is still never made (above).
start data_home_missing
XDG_DATA_HOME=$home/new/share/data run_answering '' 202406121430-1600 Meeting
expect_status 0
expect_err ""
modes=$(cd "$home" && stat -c '%n %a' new new/share new/share/data new/share/data/quillmark \
  new/share/data/quillmark/calendar | tr '\n' ' ')
[[ $modes == "new 700 new/share 700 new/share/data 700 new/share/data/quillmark 700 new/share/data/quillmark/calendar 700 " ]] ||
  fail "modes: $modes"
names=$(ls "$home/new/share/data/quillmark/calendar" | grep -v '^displayname$')
[[ $names =~ ^[0-9a-f-]{36}\.ics$ && -f $home/new/share/data/quillmark/calendar/displayname ]] ||
  fail "the calendar holds: $(ls "$home/new/share/data/quillmark/calendar")"
end_case

# A run that stores no item leaves nothing it made, on a fresh path: a date past 9999, which no
# item file can hold (before, the data directory, the collection and its displayname stayed).
start store_fails_fresh
for line in '99991231 X' '99991230-1231 X'; do
  XDG_DATA_HOME=$home/fresh/data run_answering '' $line
  expect_status 1
  expect_err "Quillmark: 登録に失敗しました。"$'\n'"quillmark: the item would end after 9999-12-31, the last day a date can hold"
  [[ -e $home/fresh ]] && fail "$line left: $(cd "$home" && find fresh)"
  XDG_DATA_HOME= run_answering '' $line  # below the home
  expect_status 1
  expect_err "Quillmark: 登録に失敗しました。"$'\n'"quillmark: the item would end after 9999-12-31, the last day a date can hold"
  [[ -e $home/.local ]] && fail "$line left: $(cd "$home" && find .local)"
done
end_case

# A data directory so deep that quillmark/ fits below it but the collection does not: the open
# fails and takes back what it made (before, it left every directory it had made).
start too_long
deep=$home/data
while ((${#deep} + 110 < 4096)); do deep+=/$(printf 'd%.0s' {1..90}); done
pad=$((4096 - 1 - 10 - ${#deep} - 1))
deep+=/$(printf 'e%.0s' $(seq "$pad"))
mkdir -p "${deep%/*}"  # the last directory is made by the run, and taken back
XDG_DATA_HOME=$deep run_answering '' 202406121430-1600 Meeting
expect_status 1
[[ $err == "Quillmark: 登録に失敗しました。"$'\n'"quillmark: $deep/quillmark/calendar: File name too long" ]] ||
  fail "stderr: ${err:0:200}..."
[[ -z $(find "$home/data" -name quillmark) ]] || fail "quillmark/ was left behind"
[[ -e $deep ]] && fail "the data directory it made was left behind"
end_case

finish_cases
