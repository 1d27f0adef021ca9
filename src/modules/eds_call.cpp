// The store's calls bounded, GLib prepared once, the failure lines.
#include "modules/eds_call.h"

#include <cstdlib>
#include <mutex>

#include "modules/session_bus.h"

namespace eds {

// What GLib is told once per process, whichever calls come (it aborts when its log writer is set
// twice), on the caller's thread before any of GLib's threads runs:
// - its messages (the registry's criticals on a bus without evolution-data-server among them) are
//   the library's, not the user's: none reaches the terminal;
// - its session bus is the one SessionBusAddress names (modules/session_bus.h), as the notification
//   module's is: GLib would take an empty DBUS_SESSION_BUS_ADDRESS for an address, and fall back
//   to X11 autolaunch, so the variable is given the address when it says otherwise.
void PrepareGLib() {
  static std::once_flag prepared;
  std::call_once(prepared, [] {
    g_log_set_writer_func([](GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; },
                          nullptr, nullptr);
    const std::string address = SessionBusAddress();
    const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.empty() && (given == nullptr || address != given))
      setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  });
}

std::string NoAnswer(const Report& report) {
  return Store + TranslatedFormat("no answer within %s seconds (%s)", {std::to_string(AnswerSeconds), report.step});
}

void Fail(std::string* failure, const std::string& reason) { *failure = Store + reason; }

void FailCall(std::string* failure, const std::string& what, const std::string& where, const Error& error) {
  const std::string said = error.outOfReach() ? TranslatedFormat("%s could not reach its server", {where}) : what;
  Fail(failure, said + ": " + error.text());
}

}  // namespace eds
