#!/usr/bin/python3
"""Prints the times of a vdir collection's items as the files' own VTIMEZONEs define them.

Usage: ics_zone_times.py DIRECTORY
One line per item, files in name order, e.g.
  VEVENT tzid=Europe/Berlin start=2024-06-12T14:30:00+02:00 end=2024-06-12T16:00:00+02:00
The wall times are the DTSTART and DTEND values; the offsets come from python3-dateutil's
reader of the VTIMEZONE in the same file (not from a zone database of the reader's own, which
python3-icalendar and pytz use), so the line shows what the written definition says. Floating
times are printed without an offset.
"""
import datetime
import io
import os
import sys

from dateutil import tz


def unfolded_lines(text):
    lines = []
    for line in text.replace("\r\n", "\n").split("\n"):
        if line.startswith((" ", "\t")) and lines:
            lines[-1] += line[1:]
        elif line:
            lines.append(line)
    return lines


def main():
    directory = sys.argv[1]
    for name in sorted(n for n in os.listdir(directory) if n.endswith(".ics")):
        with open(os.path.join(directory, name), encoding="utf-8") as f:
            lines = unfolded_lines(f.read())
        zones = {}
        if "BEGIN:VTIMEZONE" in lines:
            definition = lines[lines.index("BEGIN:VTIMEZONE"):lines.index("END:VTIMEZONE") + 1]
            for key in (reader := tz.tzical(io.StringIO("\r\n".join(definition) + "\r\n"))).keys():
                zones[key] = reader.get(key)
        fields, item = [], None
        for line in lines:
            if line in ("BEGIN:VEVENT", "BEGIN:VTODO"):
                item = line[6:]
                fields = [item]
            head, _, value = line.partition(":")
            prop, *params = head.split(";")
            if item and prop in ("DTSTART", "DTEND"):
                label = "start" if prop == "DTSTART" else "end"
                tzid = next((p[5:] for p in params if p.startswith("TZID=")), None)
                if len(value) == 8:
                    fields.append("%s=%s" % (label, datetime.datetime.strptime(value, "%Y%m%d").date().isoformat()))
                    continue
                wall = datetime.datetime.strptime(value.rstrip("Z"), "%Y%m%dT%H%M%S")
                if tzid:
                    if prop == "DTSTART":
                        fields.insert(1, "tzid=" + tzid)
                    wall = wall.replace(tzinfo=zones[tzid])
                fields.append("%s=%s" % (label, wall.isoformat()))
            if line in ("END:VEVENT", "END:VTODO"):
                print(" ".join(fields))
                item = None


main()
