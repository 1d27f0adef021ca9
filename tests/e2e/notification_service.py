#!/usr/bin/python3
"""A notification service of the test's own on the session bus that DBUS_SESSION_BUS_ADDRESS names.

Usage: notification_service.py RECORD [--markup] [--silent]
Owns org.freedesktop.Notifications and appends every Notify call to RECORD as one JSON line:
  {"app_name": ..., "replaces_id": ..., "app_icon": ..., "summary": ..., "body": ...,
   "actions": [...], "hints": {...}, "expire_timeout": ...}
GetCapabilities names "body" and, with --markup, "body-markup"; with --silent a Notify is
recorded but never answered. Prints "ready" on standard output once it owns the name. Runs
under Debian's python3 with python3-gi (Gio).
"""
import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/><arg direction="out" type="u"/>
    </method>
    <method name="GetServerInformation">
      <arg direction="out" type="s"/><arg direction="out" type="s"/><arg direction="out" type="s"/>
      <arg direction="out" type="s"/>
    </method>
  </interface>
</node>
"""
FIELDS = ("app_name", "replaces_id", "app_icon", "summary", "body", "actions", "hints", "expire_timeout")


def main():
    record, options = sys.argv[1], set(sys.argv[2:])
    unanswered = []  # kept so that a silent call is never answered, not even with an error
    count = [0]

    def on_call(_connection, _sender, _path, _interface, method, parameters, invocation):
        if method == "GetCapabilities":
            capabilities = ["body"] + (["body-markup"] if "--markup" in options else [])
            invocation.return_value(GLib.Variant("(as)", (capabilities,)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("test", "quillmark", "1", "1.2")))
        elif method == "Notify":
            with open(record, "a", encoding="utf-8") as out:
                out.write(json.dumps(dict(zip(FIELDS, parameters.unpack())), ensure_ascii=False) + "\n")
            count[0] += 1
            if "--silent" in options:
                unanswered.append(invocation)
            else:
                invocation.return_value(GLib.Variant("(u)", (count[0],)))

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    bus.register_object("/org/freedesktop/Notifications", node.interfaces[0], on_call, None, None)
    loop = GLib.MainLoop()

    def acquired(*_):
        print("ready", flush=True)

    # A service stopped just before may not have let go of the name yet: each service lets a
    # later one take it, and takes it so.
    flags = Gio.BusNameOwnerFlags.ALLOW_REPLACEMENT | Gio.BusNameOwnerFlags.REPLACE
    Gio.bus_own_name_on_connection(bus, "org.freedesktop.Notifications", flags, acquired, lambda *_: loop.quit())
    loop.run()


main()
