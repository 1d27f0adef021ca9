// The notification module, notify.so (notification.h): GetCapabilities and Notify of
// org.freedesktop.Notifications on the session bus through libdbus, D-Bus's reference library
// (small, and with nothing behind it but libsystemd, which every Debian system has), on a thread
// of its own that the caller waits for at most the bound it gives: connecting and saying hello to
// the bus have libdbus's own 25 seconds, which no caller should wait out. A call that has not
// ended by then is left to the process's end.
#include <dbus/dbus.h>

#include <chrono>
#include <memory>
#include <string>

#include "host/notification.h"
#include "modules/bounded_call.h"
#include "modules/session_bus.h"

namespace {

constexpr char Service[] = "org.freedesktop.Notifications";
constexpr char ObjectPath[] = "/org/freedesktop/Notifications";
constexpr char Interface[] = "org.freedesktop.Notifications";
constexpr char DesktopEntry[] = "quillmark";  // the hint that names our desktop entry, quillmark.desktop
constexpr int32_t ServiceTimeout = -1;        // the notification's own: the service chooses

// Owners that release on every path.
struct Error {
  DBusError error;
  Error() { dbus_error_init(&error); }
  ~Error() { dbus_error_free(&error); }
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
};

struct Message {
  DBusMessage* message;
  explicit Message(DBusMessage* owned) : message(owned) {}
  ~Message() {
    if (message != nullptr) dbus_message_unref(message);
  }
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;
};

struct Connection {
  DBusConnection* connection;
  explicit Connection(DBusConnection* owned) : connection(owned) {}
  ~Connection() {
    if (connection != nullptr) {
      dbus_connection_close(connection);
      dbus_connection_unref(connection);
    }
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};

// The text as markup that shows it as it is: a service that reads markup in the body would
// otherwise take a subject's "<b>" or "&amp;" for its own.
std::string MarkupOf(const std::string& text) {
  std::string markup;
  for (const char c : text) {
    switch (c) {
      case '&': markup += "&amp;"; break;
      case '<': markup += "&lt;"; break;
      case '>': markup += "&gt;"; break;
      default: markup += c;
    }
  }
  return markup;
}

// Whether the service reads the body as markup (its capability "body-markup").
bool ReadsMarkup(DBusConnection* connection, int waitMilliseconds) {
  const Message call(dbus_message_new_method_call(Service, ObjectPath, Interface, "GetCapabilities"));
  if (call.message == nullptr) return false;
  Error error;
  const Message reply(
      dbus_connection_send_with_reply_and_block(connection, call.message, waitMilliseconds, &error.error));
  DBusMessageIter answer, capabilities;
  if (reply.message == nullptr || !dbus_message_iter_init(reply.message, &answer) ||
      dbus_message_iter_get_arg_type(&answer) != DBUS_TYPE_ARRAY)
    return false;
  for (dbus_message_iter_recurse(&answer, &capabilities);
       dbus_message_iter_get_arg_type(&capabilities) == DBUS_TYPE_STRING; dbus_message_iter_next(&capabilities)) {
    const char* capability = nullptr;
    dbus_message_iter_get_basic(&capabilities, &capability);
    if (std::string(capability) == "body-markup") return true;
  }
  return false;
}

// The Notify call: (susssasa{sv}i) application, replaces-id 0, icon, title, body, no actions,
// the hint desktop-entry, the service's timeout.
DBusMessage* NotifyCall(const std::string& application, const std::string& icon, const std::string& title,
                        const std::string& body) {
  DBusMessage* call = dbus_message_new_method_call(Service, ObjectPath, Interface, "Notify");
  if (call == nullptr) return nullptr;
  const char* strings[] = {application.c_str(), icon.c_str(), title.c_str(), body.c_str()};
  const dbus_uint32_t replaces = 0;
  const char* hintName = "desktop-entry";
  const char* hintValue = DesktopEntry;
  DBusMessageIter arguments, actions, hints, hint, value;
  dbus_message_iter_init_append(call, &arguments);
  const bool built = dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &strings[0]) &&
                     dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UINT32, &replaces) &&
                     dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &strings[1]) &&
                     dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &strings[2]) &&
                     dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &strings[3]) &&
                     dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "s", &actions) &&
                     dbus_message_iter_close_container(&arguments, &actions) &&
                     dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &hints) &&
                     dbus_message_iter_open_container(&hints, DBUS_TYPE_DICT_ENTRY, nullptr, &hint) &&
                     dbus_message_iter_append_basic(&hint, DBUS_TYPE_STRING, &hintName) &&
                     dbus_message_iter_open_container(&hint, DBUS_TYPE_VARIANT, "s", &value) &&
                     dbus_message_iter_append_basic(&value, DBUS_TYPE_STRING, &hintValue) &&
                     dbus_message_iter_close_container(&hint, &value) &&
                     dbus_message_iter_close_container(&hints, &hint) &&
                     dbus_message_iter_close_container(&arguments, &hints) &&
                     dbus_message_iter_append_basic(&arguments, DBUS_TYPE_INT32, &ServiceTimeout);
  if (!built) {
    dbus_message_unref(call);
    return nullptr;
  }
  return call;
}

// What the call sends.
struct Job {
  std::string application, icon, title, body;
  int waitMilliseconds = 0;
};

bool Send(const Job& job) {
  const std::string address = SessionBusAddress();  // libdbus's own default would try X11 autolaunch
  if (address.empty()) return false;
  Error error;
  const Connection bus(dbus_connection_open_private(address.c_str(), &error.error));
  if (bus.connection == nullptr) return false;
  dbus_connection_set_exit_on_disconnect(bus.connection, FALSE);  // a lost bus must never end the process
  if (!dbus_bus_register(bus.connection, &error.error)) return false;
  const std::string body = ReadsMarkup(bus.connection, job.waitMilliseconds) ? MarkupOf(job.body) : job.body;
  const Message call(NotifyCall(job.application, job.icon, job.title, body));
  if (call.message == nullptr) return false;
  const Message reply(
      dbus_connection_send_with_reply_and_block(bus.connection, call.message, job.waitMilliseconds, &error.error));
  return reply.message != nullptr;
}

bool Notify(const char* application, const char* icon, const char* title, const char* body, int waitSeconds) {
  const Job job{application, icon, title, body, waitSeconds * 1000};
  bool answered = false;
  const bool ended = RunBounded(
      std::make_shared<BoundedCall<bool>>(), std::chrono::seconds(waitSeconds),
      [job](BoundedCall<bool>& call) {
        const bool sent = Send(job);
        call.Update([sent](bool& report) { report = sent; });
      },
      &answered);
  return ended && answered;
}

constexpr Notifier DbusNotifier = {NotifierVersion, Notify};

}  // namespace

extern "C" __attribute__((visibility("default"))) const Notifier* QuillmarkNotifier() { return &DbusNotifier; }
