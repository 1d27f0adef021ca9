#!/usr/bin/python3
"""Reads evolution-data-server's calendars and task lists back through libecal (its GObject
introspection), for tests/e2e/eds_test.sh.

  eds_items.py sources          one line per source: KIND UID NAME COUNT (KIND: calendar, tasks)
  eds_items.py items SOURCE_UID SUMMARY
                                the source's items with this summary, each as its lines, then "--"
  eds_items.py file PATH         the item of an iCalendar file, its lines as items gives them
  eds_items.py uids SOURCE_UID SUMMARY
                                the UIDs of the source's items with this summary, one a line, sorted
  eds_items.py edit SOURCE_UID UID SUMMARY
                                gives the item UID this summary, as a calendar program would
  eds_items.py remove SOURCE_UID UID
                                removes the item UID, as a calendar program would
  eds_items.py refresh SOURCE_UID
                                asks the source to sync with its server (and upload what waits)
  eds_items.py hold SOURCE_UID  holds the source open: prints "held" once it is, then waits to be
                                stopped (at most 300 seconds)

An item's lines are its properties and alarms as iCalendar content lines, unfolded, without the
values that differ from run to run: UID, DTSTAMP, CREATED and LAST-MODIFIED become "UID:ok" and
"STAMPS:ok" when they are there and the three stamps are one UTC moment, and the alarm's
X-EVOLUTION-ALARM-UID is left out. Items read from the store add what libecal computes: a zoned
start or end as the UTC moment it is in its zone (START-UTC, END-UTC), and each reminder that
libecal's alarm expansion gives (ALARM-AT), the instant the desktop's reminder service rings.
"""
import ctypes
import re
import sys
import time

import gi

gi.require_version("ECal", "2.0")
gi.require_version("EDataServer", "1.2")
gi.require_version("ICalGLib", "3.0")
from gi.repository import ECal, EDataServer, ICalGLib  # noqa: E402

KINDS = (("calendar", EDataServer.SOURCE_EXTENSION_CALENDAR, ECal.ClientSourceType.EVENTS),
         ("tasks", EDataServer.SOURCE_EXTENSION_TASK_LIST, ECal.ClientSourceType.TASKS))
WAIT_FOR_CONNECTED = 2**32 - 1  # (guint32) -1: do not wait for the "connected" state
STAMP = re.compile(r"^\d{8}T\d{6}Z$")
UUID = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")


def item_lines(component):
    """The item's content lines, normalized as the module's docstring says."""
    text = component.as_ical_string().replace("\r\n ", "").replace("\r\n", "\n")
    lines, stamps = [], {}
    for line in text.strip("\n").split("\n"):
        name = re.split("[;:]", line, maxsplit=1)[0]
        value = line.split(":", 1)[1]
        if name in ("DTSTAMP", "CREATED", "LAST-MODIFIED"):
            stamps[name] = value
        elif name == "UID":
            lines.append("UID:ok" if UUID.match(value) else line)
        elif name != "X-EVOLUTION-ALARM-UID":
            lines.append(line)
    stamped = len(stamps) == 3 and len(set(stamps.values())) == 1 and STAMP.match(stamps["DTSTAMP"])
    lines.insert(2, "STAMPS:ok" if stamped else "STAMPS:" + repr(stamps))
    return lines


def utc_text(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(seconds))


# libecal's alarm expansion, called through ctypes: its introspection data declares the list of
# alarm actions to omit as one value, which it then reads as an array.
_ecal = ctypes.CDLL("libecal-2.0.so.2")
_ecal.e_cal_util_generate_alarms_for_comp.restype = ctypes.c_void_p
_ecal.e_cal_util_generate_alarms_for_comp.argtypes = [ctypes.c_void_p, ctypes.c_long, ctypes.c_long,
                                                      ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                                                      ctypes.c_void_p]
_ecal.e_cal_component_alarms_get_instances.restype = ctypes.c_void_p
_ecal.e_cal_component_alarms_get_instances.argtypes = [ctypes.c_void_p]
_ecal.e_cal_component_alarm_instance_get_time.restype = ctypes.c_long
_ecal.e_cal_component_alarm_instance_get_time.argtypes = [ctypes.c_void_p]
_ecal.e_cal_component_alarms_free.argtypes = [ctypes.c_void_p]
ctypes.pythonapi.PyCapsule_GetPointer.restype = ctypes.c_void_p
ctypes.pythonapi.PyCapsule_GetPointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
_Resolve = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)


class _GSList(ctypes.Structure):
    pass


_GSList._fields_ = [("data", ctypes.c_void_p), ("next", ctypes.POINTER(_GSList))]


def _address(gobject):
    return ctypes.pythonapi.PyCapsule_GetPointer(gobject.__gpointer__, None)


def alarm_instants(client, component):
    """The instants of the item's reminders, as libecal expands them for all time."""
    zones = []  # keeps the zones the callback hands out alive

    @_Resolve
    def resolve(tzid, _data, _cancellable, _error):
        found, zone = client.get_timezone_sync(tzid.decode(), None)
        zones.append(zone)
        return _address(zone) if found and zone else None

    omit = (ctypes.c_int * 1)(-1)  # omit nothing
    utc = ICalGLib.Timezone.get_utc_timezone()
    alarms = _ecal.e_cal_util_generate_alarms_for_comp(_address(component), 0, 2**31 - 1, omit, resolve, None,
                                                       _address(utc))
    if not alarms:
        return []
    instants = []
    node = ctypes.cast(_ecal.e_cal_component_alarms_get_instances(alarms), ctypes.POINTER(_GSList))
    while node:
        instants.append(_ecal.e_cal_component_alarm_instance_get_time(node.contents.data))
        node = node.contents.next
    _ecal.e_cal_component_alarms_free(alarms)
    return sorted(instants)


def computed_lines(client, component):
    ical = component.get_icalcomponent()
    lines = []
    for kind, name in ((ICalGLib.PropertyKind.DTSTART_PROPERTY, "START-UTC"),
                       (ICalGLib.PropertyKind.DTEND_PROPERTY, "END-UTC")):
        prop = ical.get_first_property(kind)
        tzid = prop.get_first_parameter(ICalGLib.ParameterKind.TZID_PARAMETER) if prop else None
        if tzid:
            found, zone = client.get_timezone_sync(tzid.get_tzid(), None)
            moment = prop.get_dtstart() if name == "START-UTC" else prop.get_dtend()
            lines.append(name + ":" + (utc_text(moment.as_timet_with_zone(zone)) if found else "unknown zone"))
    lines += ["ALARM-AT:" + utc_text(instant) for instant in alarm_instants(client, component)]
    return lines


def connect(registry, uid):
    source = registry.ref_source(uid)
    if source is None:
        sys.exit(f"eds_items: no source {uid}")
    for _, extension, source_type in KINDS:
        if source.has_extension(extension):
            return ECal.Client.connect_sync(source, source_type, WAIT_FOR_CONNECTED, None)
    sys.exit(f"eds_items: {uid} is no calendar or task list")


def main(argv):
    if argv[1] == "file":
        with open(argv[2], encoding="utf-8") as file:
            calendar = ICalGLib.Component.new_from_string(file.read())
        for kind in (ICalGLib.ComponentKind.VEVENT_COMPONENT, ICalGLib.ComponentKind.VTODO_COMPONENT):
            item = calendar.get_first_component(kind)
            if item:
                print("\n".join(item_lines(item)))
        return
    registry = EDataServer.SourceRegistry.new_sync(None)
    if argv[1] == "sources":
        for kind, extension, source_type in KINDS:
            for source in sorted(registry.list_sources(extension), key=lambda s: s.get_uid()):
                client = ECal.Client.connect_sync(source, source_type, WAIT_FOR_CONNECTED, None)
                _, components = client.get_object_list_as_comps_sync("#t", None)
                print(kind, source.get_uid(), source.get_display_name(), len(components))
    elif argv[1] == "uids":
        client = connect(registry, argv[2])
        _, components = client.get_object_list_as_comps_sync("#t", None)
        print("\n".join(sorted(c.get_icalcomponent().get_uid() for c in components
                               if c.get_icalcomponent().get_summary() == argv[3])))
    elif argv[1] == "edit":
        client = connect(registry, argv[2])
        _, item = client.get_object_sync(argv[3], None, None)
        item.set_summary(argv[4])
        client.modify_object_sync(item, ECal.ObjModType.ALL, ECal.OperationFlags.NONE, None)
    elif argv[1] == "remove":
        connect(registry, argv[2]).remove_object_sync(argv[3], None, ECal.ObjModType.ALL, ECal.OperationFlags.NONE,
                                                      None)
    elif argv[1] == "refresh":
        connect(registry, argv[2]).refresh_sync(None)
    elif argv[1] == "hold":
        client = connect(registry, argv[2])  # noqa: F841 (held while the process lives)
        print("held", flush=True)
        time.sleep(300)
    elif argv[1] == "items":
        client = connect(registry, argv[2])
        _, components = client.get_object_list_as_comps_sync("#t", None)
        for component in components:
            if component.get_icalcomponent().get_summary() != argv[3]:
                continue
            print("\n".join(item_lines(component.get_icalcomponent()) + computed_lines(client, component)))
            print("--")


if __name__ == "__main__":
    main(sys.argv)
