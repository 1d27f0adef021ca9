#!/usr/bin/env bash
# Items written in each time-zone mode (the local zone, floating, an explicit zone), read back
# by independent readers: python3-icalendar, khal set to another zone than the item's, and
# todoman in another zone. Each must show the same absolute time (floating times stay the wall
# time wherever they are read). Fails, never skips, when a reader is missing.
# Usage: zone_readers_test.sh PATH/TO/quillmark
source "$(dirname "$0")/../support/harness.sh"
tool_command=("$1")
unset QUILLMARK_CONFIG
require khal todoman /usr/bin/python3

# store MODE TZ CONFIG: an appointment and a task with reminders, written under TZ with the
# configuration line given, into a fresh home.
store() {
  start_case "$1"
  home=$work/$1
  mkdir -p "$home/config/quillmark" "$home/data"
  printf '%s\n' "$3" >"$home/config/quillmark/config.toml"
  local surroundings=(--env HOME="$home" --env XDG_CONFIG_HOME="$home/config" --env XDG_DATA_HOME="$home/data" --env TZ="$2")
  run_tool "${surroundings[@]}" /a:on 202406121430-1600 会議@第3会議室
  ((status == 0)) || fail "appointment not stored: $err"
  run_tool "${surroundings[@]}" /t /a:on 20240615 報告書
  ((status == 0)) || fail "task not stored: $err"
  calendar=$home/data/quillmark/calendar tasks=$home/data/quillmark/tasks
}

# khal with its own zone America/New_York (UTC-4 in June), its own database.
expect_khal() {  # expect_khal LINE
  write_khal_config "$home/khal.conf" "$calendar" America/New_York "$home/khal.db"
  local found
  found=$(TZ=America/New_York timeout 120 khal -c "$home/khal.conf" list --day-format "" \
    --format "{start} {end} {title} @{location}" 2024-06-10 5d 2>&1)
  [[ $found == "$1" ]] || fail "khal (America/New_York) shows:"$'\n'"$found"$'\n'"wanted:"$'\n'"$1"
}

# todoman in America/New_York: the due date stays the date written.
expect_todoman() {
  printf 'path = "%s"\ndate_format = "%%Y-%%m-%%d"\ntime_format = "%%H:%%M"\ncache_path = "%s"\n' \
    "$tasks" "$home/todoman.sqlite" >"$home/todoman.py"
  local found
  found=$(TZ=America/New_York timeout 120 todoman --color never --config "$home/todoman.py" list 2>&1)
  [[ $found == "[ ] 1  2024-06-15 報告書 " ]] || fail "todoman shows: '$found'"
}

# The local zone, named by TZ: 14:30 in Tokyo is 01:30 in New York; the task's reminder is
# 08:00 of the due day in Tokyo.
store local Asia/Tokyo 'timezone = "local"'
expect_items "$calendar" \
  "VEVENT summary=会議 location=第3会議室 start=2024-06-12T14:30:00+09:00 end=2024-06-12T16:00:00+09:00 alarm=-1 day, 23:45:00"
expect_items "$tasks" "VTODO summary=報告書 due=2024-06-15 alarm=2024-06-14T23:00:00+00:00"
expect_khal "2024-06-12 01:30 2024-06-12 03:00 会議 @第3会議室"
expect_todoman
end_case

# Floating: the wall time wherever the item is read; the reminder in the writer's local time.
store floating Asia/Tokyo 'timezone = "floating"'
expect_items "$calendar" \
  "VEVENT summary=会議 location=第3会議室 start=2024-06-12T14:30:00 end=2024-06-12T16:00:00 alarm=-1 day, 23:45:00"
expect_items "$tasks" "VTODO summary=報告書 due=2024-06-15 alarm=2024-06-14T23:00:00+00:00"
expect_khal "2024-06-12 14:30 2024-06-12 16:00 会議 @第3会議室"
expect_todoman
end_case

# An explicit zone, whatever TZ says: 14:30 in Berlin (UTC+2) is 08:30 in New York; the reminder
# is 08:00 in Berlin.
store explicit Asia/Tokyo 'timezone = "Europe/Berlin"'
expect_items "$calendar" \
  "VEVENT summary=会議 location=第3会議室 start=2024-06-12T14:30:00+02:00 end=2024-06-12T16:00:00+02:00 alarm=-1 day, 23:45:00"
expect_items "$tasks" "VTODO summary=報告書 due=2024-06-15 alarm=2024-06-15T06:00:00+00:00"
expect_khal "2024-06-12 08:30 2024-06-12 10:00 会議 @第3会議室"
expect_todoman
end_case

finish_cases
