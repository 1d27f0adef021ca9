#!/usr/bin/python3
"""CalDAV requests of the sync test's own, and a canonical dump of calendar items.

Usage:
  caldav_items.py mkcalendar URL USER PASSWORD COMPONENT NAME
                                                           makes a calendar collection for VEVENT or
                                                           VTODO, with a display name
  caldav_items.py fetch URL USER PASSWORD                  dumps every item of the collection at URL
  caldav_items.py lines URL USER PASSWORD                  every item's content lines as the server
                                                           gives them, unfolded, one a line
  caldav_items.py dump DIRECTORY                           dumps every item file of a vdir collection
  caldav_items.py ready URL                                exits 0 once the server answers at all

The dump has one line per property, components nested by BEGIN/END, items ordered by UID:
  DTSTART;TZID=Asia/Tokyo:20240612T143000
with parameters sorted and values as python3-icalendar writes them back, properties and nested
components in sorted order, so the same item reads the same whatever the line folding or the
order that a server writes it in. Every request has a timeout.
Runs under Debian's python3 with python3-icalendar.
"""
import base64
import os
import sys
import urllib.error
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ElementTree

import icalendar

TIMEOUT_SECONDS = 10


def request(method, url, user=None, password=None, body=None, headers=None):
    headers = dict(headers or {})
    if user is not None:
        token = base64.b64encode(f"{user}:{password}".encode()).decode()
        headers["Authorization"] = "Basic " + token
    data = body.encode() if body is not None else None
    req = urllib.request.Request(url, data=data, method=method, headers=headers)
    with urllib.request.urlopen(req, timeout=TIMEOUT_SECONDS) as response:
        return response.status, response.read()


def mkcalendar(url, user, password, component, name):
    body = f"""<?xml version="1.0" encoding="utf-8"?>
<C:mkcalendar xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">
  <D:set><D:prop>
    <D:displayname>{name}</D:displayname>
    <C:supported-calendar-component-set><C:comp name="{component}"/></C:supported-calendar-component-set>
  </D:prop></D:set>
</C:mkcalendar>"""
    status, _ = request("MKCALENDAR", url, user, password, body, {"Content-Type": "application/xml"})
    if status not in (200, 201):
        sys.exit(f"MKCALENDAR {url}: status {status}")


def item_urls(url, user, password):
    body = """<?xml version="1.0" encoding="utf-8"?>
<D:propfind xmlns:D="DAV:"><D:prop><D:getetag/></D:prop></D:propfind>"""
    status, answer = request("PROPFIND", url, user, password, body,
                             {"Depth": "1", "Content-Type": "application/xml"})
    if status != 207:
        sys.exit(f"PROPFIND {url}: status {status}")
    hrefs = [element.text for element in ElementTree.fromstring(answer).iter("{DAV:}href")]
    return [urllib.parse.urljoin(url, href) for href in hrefs if href.endswith(".ics")]


def dump_component(component):
    properties = []
    for name, value in component.property_items(recursive=False, sorted=False)[1:-1]:
        params = ";".join(f"{key}={value.params[key]}" for key in sorted(value.params)) \
            if hasattr(value, "params") else ""
        text = value.to_ical() if hasattr(value, "to_ical") else str(value)
        text = text.decode() if isinstance(text, bytes) else text
        properties.append(name + (";" + params if params else "") + ":" + text)
    children = sorted(dump_component(child) for child in component.subcomponents)
    return ["BEGIN:" + component.name] + sorted(properties) + [line for child in children for line in child] + \
        ["END:" + component.name]


def dump(texts):
    items = []
    for text in texts:
        calendar = icalendar.Calendar.from_ical(text)
        uid = next((str(c.get("uid")) for c in calendar.walk() if c.get("uid")), "")
        items.append((uid, dump_component(calendar)))
    for _, lines in sorted(items):
        print("\n".join(lines))


def main():
    command = sys.argv[1]
    try:
        if command == "mkcalendar":
            mkcalendar(*sys.argv[2:7])
        elif command == "fetch":
            url, user, password = sys.argv[2:5]
            dump(request("GET", item, user, password)[1] for item in item_urls(url, user, password))
        elif command == "lines":
            url, user, password = sys.argv[2:5]
            for item in item_urls(url, user, password):
                text = request("GET", item, user, password)[1].decode()
                print(text.replace("\r\n ", "").replace("\r\n", "\n"), end="")
        elif command == "dump":
            directory = sys.argv[2]
            names = sorted(n for n in os.listdir(directory) if n.endswith(".ics"))
            dump(open(os.path.join(directory, n), "rb").read() for n in names)
        elif command == "ready":
            try:
                request("OPTIONS", sys.argv[2])
            except urllib.error.HTTPError:
                pass  # any answer will do
        else:
            sys.exit("unknown command " + command)
    except (urllib.error.URLError, OSError) as error:
        sys.exit(f"{command}: {error}")


main()
