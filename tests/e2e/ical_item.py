#!/usr/bin/python3
"""Prints one item of an iCalendar file as tests/e2e/ics_fields.py prints a vdir's items.

Usage: ical_item.py FILE UID   (FILE "-": standard input)
The file may hold many items (a calendar resource's file); the one whose UID is UID is printed,
nothing when there is none. Runs under Debian's python3 with python3-icalendar.
"""
import sys

import icalendar

from ics_fields import fields


def main():
    path, uid = sys.argv[1], sys.argv[2]
    data = sys.stdin.buffer.read() if path == "-" else open(path, "rb").read()
    for item in icalendar.Calendar.from_ical(data).walk():
        if item.name not in ("VEVENT", "VTODO") or str(item.get("uid")) != uid:
            continue
        print(fields(item))


if __name__ == "__main__":
    main()
