#!/usr/bin/python3
"""Prints the items of a vdir collection as an independent iCalendar reader sees them.

Usage: ics_fields.py DIRECTORY
One line per item, files in name order, e.g.
  VEVENT summary=Meeting location=Room3 start=2024-06-12T14:30:00 end=2024-06-12T16:00:00
  VTODO summary=Report due=2024-06-15 alarm=2024-06-14T23:00:00+00:00
Only the fields that are present are printed. Runs under Debian's python3 with python3-icalendar.
"""
import os
import sys

import icalendar


def show(value):
    value = value.dt if hasattr(value, "dt") else value
    return value.isoformat() if hasattr(value, "isoformat") else str(value)


def fields(item):
    """The item's line: its kind and the fields that are present."""
    shown = [item.name]
    for key, label in (("summary", "summary"), ("location", "location"), ("dtstart", "start"),
                       ("dtend", "end"), ("due", "due")):
        if key in item:
            shown.append(label + "=" + show(item[key]))
    for alarm in item.walk("VALARM"):
        shown.append("alarm=" + show(alarm["trigger"]))
    return " ".join(shown)


def main():
    directory = sys.argv[1]
    names = sorted(n for n in os.listdir(directory) if n.endswith(".ics"))
    for name in names:
        with open(os.path.join(directory, name), "rb") as f:
            calendar = icalendar.Calendar.from_ical(f.read())
        for item in calendar.walk():
            if item.name not in ("VEVENT", "VTODO"):
                continue
            if name != str(item.get("uid")) + ".ics":
                print("file name is not the UID:", name)
            print(fields(item))


if __name__ == "__main__":
    main()
