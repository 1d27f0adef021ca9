#!/usr/bin/env bash
# Timed items in zones whose rules libical used to read wrongly, zone names of the database's
# other trees and of the local zone, a zone configured while TZ says another, and a start in the
# hour a zone skips. The built tool runs under libfaketime; the files are read back by
# ics_zone_times.py (offsets from the file's own VTIMEZONE, through python3-dateutil) and
# ics_fields.py (python3-icalendar).
# Usage: zones_test.sh PATH/TO/quillmark
source "$(dirname "$0")/../support/harness.sh"
quillmark=$1
unset QUILLMARK_CONFIG
export FAKETIME_DONT_FAKE_MONOTONIC=1

# case_in_zone NAME TZ NOW ARGS...: starts the case NAME and runs the tool at NOW (a wall time of
# TZ) in its data home $data with no configuration, or with $config as its configuration file
# when set; leaves status and err.
case_in_zone() {
  start_case "$1"
  local zone=$2 now=$3
  shift 3
  mkdir -p "$work/$case_name/config/quillmark"
  [[ -n ${config:-} ]] && printf '%s\n' "$config" >"$work/$case_name/config/quillmark/config.toml"
  tool_command=(faketime "$now" "$quillmark")
  run_tool --env TZ="$zone" --env XDG_DATA_HOME="$data" --env XDG_CONFIG_HOME="$work/$case_name/config" -- "$@"
}

# The yearly rules after 2038 keep their own time of day: 23:30 in Santiago is no gap.
case_in_zone santiago_2089 America/Santiago '2024-06-10 12:00:00' 208909032330-2350 X
expect_status 0
expect_items --reader ics_zone_times.py calendar \
  "VEVENT tzid=America/Santiago start=2089-09-03T23:30:00-04:00 end=2089-09-03T23:50:00-04:00"
end_case

# Chatham skips 02:45-03:45 in 2071: 03:15 is read as 04:15, after the typed end.
case_in_zone chatham_2071 Pacific/Chatham '2024-06-10 12:00:00' 207109270315-0345 X
expect_status 1
[[ $err == *"2071-09-27 03:15 does not exist in Pacific/Chatham (it is 2071-09-27 04:15)"* ]] ||
  fail "no reason: $err"
expect_items --reader ics_zone_times.py calendar ""
end_case

# St. John's is 2:30 behind UTC in summer after 2038 too: 08:00 is 10:30 UTC; its spring gap
# is one hour (02:00-03:00), so a start at 02:00 with an hour keeps it from 03:00.
case_in_zone st_johns_task America/St_Johns '2024-06-10 12:00:00' /t /a:on 20760423 X
expect_status 0
expect_items --reader ics_fields.py tasks "VTODO summary=X due=2076-04-23 alarm=2076-04-23T10:30:00+00:00"
end_case

case_in_zone st_johns_gap America/St_Johns '2024-06-10 12:00:00' 205303090200-0300 X
expect_status 0
expect_items --reader ics_zone_times.py calendar \
  "VEVENT tzid=America/St_Johns start=2053-03-09T03:00:00-02:30 end=2053-03-09T04:00:00-02:30"
end_case

# Rules of the 1970s and 1980s: London in winter 1977, Cairo's fixed-date rule in 1987.
case_in_zone london_1977 Europe/London '1977-06-10 12:00:00' 197712011200 X
expect_status 0
expect_items --reader ics_zone_times.py calendar \
  "VEVENT tzid=Europe/London start=1977-12-01T12:00:00+00:00 end=1977-12-01T13:00:00+00:00"
end_case

case_in_zone cairo_1987 Africa/Cairo '1986-06-10 12:00:00' /t /a:on 19870115 X
expect_status 0
expect_items --reader ics_fields.py tasks "VTODO summary=X due=1987-01-15 alarm=1987-01-15T06:00:00+00:00"
end_case

# Names of the database's other trees are written as the zone itself; python3-icalendar reads
# them back (it cannot read a TZID that starts with posix/).
for tree in posix right; do
    case_in_zone "tree_$tree" "$tree/Europe/Berlin" '2024-06-10 12:00:00' 06121430 X
  expect_status 0
  expect_items --reader ics_fields.py calendar "VEVENT summary=X start=2024-06-12T14:30:00+02:00 end=2024-06-12T15:30:00+02:00"
  expect_items --reader ics_zone_times.py calendar \
    "VEVENT tzid=Europe/Berlin start=2024-06-12T14:30:00+02:00 end=2024-06-12T15:30:00+02:00"
  end_case
done

# TZ=localtime is the zone that /etc/localtime names on this machine (none: floating times).
local_zone=$(readlink -f /etc/localtime)
local_zone=${local_zone#/usr/share/zoneinfo/}
[[ $local_zone == /* ]] && local_zone=""
case_in_zone localtime localtime '2024-06-10 12:00:00' 06121430 X
expect_status 0
found=$(grep -h '^DTSTART.*:20240612T143000' "$data"/quillmark/calendar/*.ics | tr -d '\r')
wanted="DTSTART${local_zone:+;TZID=$local_zone}:20240612T143000"
# A zone that is UTC at all times (offset 0, no change in zdump's list) writes UTC times.
if [[ -n $local_zone && $(TZ=$local_zone date +%z) == +0000 ]] && ! zdump -v "$local_zone" | grep -q isdst=; then
  wanted="DTSTART:20240612T143000Z"
fi
[[ $found == "$wanted" ]] || fail "wrote '$found', wanted '$wanted'"
end_case

# A configured zone reads the whole line: "today" is Berlin's 10th while Tokyo already has the
# 11th (03:00 in Tokyo), so day 10 is today, not next month.
config='timezone = "Europe/Berlin"' case_in_zone fixed_zone Asia/Tokyo '2024-06-11 03:00:00' 10 X
expect_status 0
expect_items --reader ics_fields.py calendar "VEVENT summary=X start=2024-06-10 end=2024-06-11"
end_case

# A zone that is UTC at all times writes UTC times, with no TZID and no VTIMEZONE (a TZID beside
# the UTC marker is invalid iCalendar).
for zone in Etc/UTC GMT; do
  config="timezone = \"$zone\"" case_in_zone "utc_$zone" Asia/Tokyo '2024-06-10 12:00:00' 06121430 X
  expect_status 0
  expect_items --reader ics_fields.py calendar "VEVENT summary=X start=2024-06-12T14:30:00+00:00 end=2024-06-12T15:30:00+00:00"
  found=$(grep -h -e '^DTSTART' -e '^DTEND' -e TZID "$data"/quillmark/calendar/*.ics | tr -d '\r')
  expect_equal "written" "$found" $'DTSTART:20240612T143000Z\nDTEND:20240612T153000Z'
  end_case
done

# A start in the hour that Berlin skips on 2024-03-31: with no end typed it keeps its hour from
# the moved start; with a typed end before the moved start the line is refused with the reason.
case_in_zone gap_default_end Europe/Berlin '2024-03-01 12:00:00' 03310230 Gap
expect_status 0
expect_items --reader ics_zone_times.py calendar \
  "VEVENT tzid=Europe/Berlin start=2024-03-31T03:30:00+02:00 end=2024-03-31T04:30:00+02:00"
end_case

case_in_zone gap_typed_end Europe/Berlin '2024-03-01 12:00:00' 03310230-0300 Gap
expect_status 1
[[ $err == "Quillmark: 登録に失敗しました。"$'\n'"quillmark: 2024-03-31 02:30 does not exist in Europe/Berlin (it is 2024-03-31 03:30), which lies after the end 2024-03-31 03:00" ]] ||
  fail "stderr: $err"
expect_items --reader ics_zone_times.py calendar ""
end_case

finish_cases
