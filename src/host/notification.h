// A desktop notification (Notify of org.freedesktop.Notifications, which GNOME, KDE and the usual
// notification daemons serve on the session bus), sent by a module of its own.
//
// The module, notify.so (module_loader.h; libdbus behind it), is loaded only when a notification
// is shown, so that no other run loads the D-Bus library. It calls
// org.freedesktop.Notifications.Notify on the session bus (session_bus.h: DBUS_SESSION_BUS_ADDRESS
// when it is not empty, else $XDG_RUNTIME_DIR/bus when that socket exists, as evolution-data-
// server's store finds it) with the program's name as the application and
// the title, its icon, the body as plain text (escaped for the markup of a service that reads
// the body as markup, which it says in GetCapabilities), no actions and the service's own
// timeout, and waits at most NotificationWaitSeconds for the answer. Everything that goes wrong
// (no module, no bus, no service, no answer) is silent: the notification is a courtesy, never
// the run's outcome.
#pragma once

#include <cstdint>
#include <string>

constexpr int NotificationWaitSeconds = 5;  // a service started by D-Bus activation answers well within it

// The module's table.
struct Notifier {
  uint32_t version;  // NotifierVersion
  // Sends one notification and waits at most waitSeconds; true when the service answered it.
  bool (*notify)(const char* application, const char* icon, const char* title, const char* body, int waitSeconds);
};
constexpr uint32_t NotifierVersion = 1;

extern "C" {
typedef const Notifier* NotifierEntry();
}
constexpr const char* NotifierEntryName = "QuillmarkNotifier";

// Shows body (UTF-8, one paragraph) in a notification titled ProgramCaption with the program's
// icon; true when a notification service answered.
bool ShowNotification(const std::string& body);
