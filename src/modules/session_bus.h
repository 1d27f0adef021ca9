// The session bus's address, decided in one place for the modules that talk to the bus (the
// desktop notification's, through libdbus; evolution-data-server's store, through GLib), so that
// both reach the same bus: DBUS_SESSION_BUS_ADDRESS when it is set and not empty (an empty one
// counts as unset), else the user bus socket that systemd and dbus-user-session keep at
// $XDG_RUNTIME_DIR/bus (an absolute XDG_RUNTIME_DIR, a socket there); none otherwise. Never the
// libraries' own last resort, X11 autolaunch, which would start a bus of its own.
//
// Built into each module that uses it (CMakeLists.txt): it needs neither library.
#pragma once

#include <string>

// The address as a D-Bus address ("unix:path=…", the socket's path escaped as D-Bus addresses
// escape values); empty when there is no session bus.
std::string SessionBusAddress();
