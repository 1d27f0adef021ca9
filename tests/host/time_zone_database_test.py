#!/usr/bin/python3
"""The program's zone code against the zone database, for every zone name that tzdata lists.

Usage: time_zone_database_test.py PATH/TO/zone-probe [ZONE...]

The names are those of tzdata's own list, /usr/share/zoneinfo/tzdata.zi (its zones, "Z", and
links, "L"), or the names given. For each name the moments asked about are every transition
from 1970 to 2100 (the instant before it and the instant of it) and a sample of ordinary moments,
and the wall times around each transition (the last second before it and the first after it on
either clock, and the middle of a gap or overlap). The transitions come from the TZif file
itself (its 64-bit data) and, after its last one, from a weekly scan of Python's zoneinfo
narrowed down by halving; so a transition that the zone code misses is still asked about.

zone-probe answers with the zone code: the offset from UTC at each moment, the offsets that
the VTIMEZONE written for items of that year and of the year before give there (read by
zone-probe's own reader), and for each wall time whether it is unique, skipped or repeated and
the UTC moment it is read as (a skipped time with the offset before the gap, a repeated one as
its first occurrence). Everything must agree with Python's zoneinfo (Debian's python3, reading
the same files). Prints a summary line; fails with the first disagreements.
"""
import datetime
import os
import struct
import subprocess
import sys
import zoneinfo

ZONE_DIRECTORY = "/usr/share/zoneinfo"
FIRST = int(datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc).timestamp())
END = int(datetime.datetime(2101, 1, 1, tzinfo=datetime.timezone.utc).timestamp())
WEEK = 7 * 86400
SAMPLE_STEP = 97 * 86400 + 7919  # ordinary moments: about four a year, at ever other times of day
EPOCH = datetime.datetime(1970, 1, 1)
MAX_SHOWN = 20


def listed_names():
    names = []
    with open(os.path.join(ZONE_DIRECTORY, "tzdata.zi"), encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if fields and fields[0] == "Z":
                names.append(fields[1])
            elif fields and fields[0] == "L":
                names.append(fields[2])
    return names


def file_transitions(path):
    """The transition times of a TZif file (version 2 or later: its 64-bit block) and whether
    its footer rule still changes the offset (a rule with a summer time)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"TZif" or data[4] < ord("2"):
        raise ValueError(path + ": not a TZif file of version 2 or later")
    isut, isstd, leap, timecnt, typecnt, charcnt = struct.unpack(">6l", data[20:44])
    second = 44 + timecnt * 5 + typecnt * 6 + charcnt + leap * 8 + isstd + isut
    isut, isstd, leap, timecnt, typecnt, charcnt = struct.unpack(">6l", data[second + 20:second + 44])
    times = list(struct.unpack(">%dq" % timecnt, data[second + 44:second + 44 + 8 * timecnt]))
    footer_start = second + 44 + timecnt * 9 + typecnt * 6 + charcnt + leap * 12 + isstd + isut
    footer = data[footer_start:].strip(b"\n")
    return times, b"," in footer


def offset_at(zone, moment):
    return int(datetime.datetime.fromtimestamp(moment, zone).utcoffset().total_seconds())


def scanned_transitions(zone, start):
    """Transitions from start to END found by weekly steps, each narrowed to its second."""
    found = []
    moment, offset = start, offset_at(zone, start)
    while moment < END:
        step_end = min(moment + WEEK, END)
        next_offset = offset_at(zone, step_end)
        if next_offset != offset:
            low, high = moment, step_end  # offset at low is the old one, at high the new one
            while high - low > 1:
                middle = (low + high) // 2
                if offset_at(zone, middle) == offset:
                    low = middle
                else:
                    high = middle
            found.append(high)
        moment, offset = step_end, next_offset
    return found


def transitions(name, zone, cache):
    path = os.path.realpath(os.path.join(ZONE_DIRECTORY, name))
    if path not in cache:
        times, rule_changes = file_transitions(path)
        listed = [t for t in times if FIRST <= t < END]
        if rule_changes:
            listed += scanned_transitions(zone, max([FIRST] + [t + 1 for t in times]))
        cache[path] = sorted(set(listed))
    return cache[path]


def wall_answer(zone, wall):
    """What the zone code must say of a wall time: kind and the UTC moment it is read as."""
    naive = EPOCH + datetime.timedelta(seconds=wall)
    first = int(naive.replace(tzinfo=zone, fold=0).utcoffset().total_seconds())
    second = int(naive.replace(tzinfo=zone, fold=1).utcoffset().total_seconds())
    kind = "U"
    if first != second:
        occurrences = sum(1 for offset in {first, second}
                          if offset_at(zone, wall - offset) == offset)
        kind = {0: "S", 1: "U", 2: "R"}[occurrences]
    # fold 0 is the offset before a change: the first occurrence, or the offset before a gap.
    return "%s %d" % (kind, wall - first)


def main():
    probe = sys.argv[1]
    names = sys.argv[2:] or listed_names()
    questions, expected = [], []
    cache = {}
    transition_count = 0
    for name in names:
        zone = zoneinfo.ZoneInfo(name)
        questions.append("Z " + name)
        expected.append((name, None, "Z"))
        changes = transitions(name, zone, cache)
        transition_count += len(changes)
        moments = set(range(FIRST, END, SAMPLE_STEP))
        walls = set()
        for change in changes:
            before, after = offset_at(zone, change - 1), offset_at(zone, change)
            moments.update((change - 1, change))
            walls.update((change + before - 1, change + before, change + after - 1, change + after,
                          change + (before + after) // 2))
        for moment in sorted(moments):
            offset = offset_at(zone, moment)
            questions.append("U %d" % moment)
            expected.append((name, "moment %s" % datetime.datetime.utcfromtimestamp(moment), "%d %d %d" % (offset, offset, offset)))
        for wall in sorted(walls):
            questions.append("W %d" % wall)
            expected.append((name, "wall %s" % (EPOCH + datetime.timedelta(seconds=wall)), wall_answer(zone, wall)))

    result = subprocess.run([probe, "--batch"], input="\n".join(questions) + "\n", capture_output=True, text=True)
    answers = result.stdout.splitlines()
    if result.returncode != 0 or len(answers) != len(questions):
        print("zone-probe failed (status %d, %d answers for %d questions): %s"
              % (result.returncode, len(answers), len(questions), result.stderr))
        return 1
    wrong = [(name, what, want, got) for (name, what, want), got in zip(expected, answers) if got != want]
    moments = sum(1 for q in questions if q[0] == "U")
    walls = sum(1 for q in questions if q[0] == "W")
    print("%d zone names, %d transitions 1970-2100, %d moments (offset and two VTIMEZONEs each), "
          "%d wall times compared with zoneinfo: %d disagree" % (len(names), transition_count, moments, walls, len(wrong)))
    for name, what, want, got in wrong[:MAX_SHOWN]:
        print("  %s %s: zone code says %r, zoneinfo %r" % (name, what or "", got, want))
    return 1 if wrong else 0


sys.exit(main())
