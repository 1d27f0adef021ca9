// The session bus's address as the modules that use the bus decide it: the variable when it is
// set and not empty, else the user bus socket of the runtime directory, escaped; none otherwise.
#include "modules/session_bus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/calendar_files.h"

namespace {

// A listening unix socket at path, closed when it goes.
class Socket {
 public:
  explicit Socket(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  bool bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

struct BusCase {
  const char* variable;  // DBUS_SESSION_BUS_ADDRESS; null: unset
  const char* runtime;   // XDG_RUNTIME_DIR below the case's directory ("" the directory itself);
                         // null: unset; "relative": a relative one
  const char* address;   // wanted; "@" stands for "unix:path=" and the case's directory
};

// The case's directory holds "with bus/bus" (a socket, its path with a blank and a non-ASCII
// letter), "file/bus" (a plain file) and "empty/".
const BusCase BusCases[] = {
    {"unix:path=/run/other", "/with bus\xC3\xA9", "unix:path=/run/other"},
    {"", "/with bus\xC3\xA9", "@/with%20bus%c3%a9/bus"},  // empty counts as unset
    {nullptr, "/with bus\xC3\xA9", "@/with%20bus%c3%a9/bus"},
    {nullptr, "/file", ""},   // not a socket
    {nullptr, "/empty", ""},  // nothing there
    {"", "relative", ""},
    {nullptr, nullptr, ""},
};

TEST(SessionBusTest, TheAddressIsTheVariableElseTheUserBusSocket) {
  const ScopedDataHome home;
  std::filesystem::create_directories(home.path() + "/with bus\xC3\xA9");
  std::filesystem::create_directories(home.path() + "/file");
  std::filesystem::create_directories(home.path() + "/empty");
  std::ofstream(home.path() + "/file/bus") << "x";
  const Socket bus(home.path() + "/with bus\xC3\xA9/bus");
  ASSERT_TRUE(bus.bound());
  for (const BusCase& c : BusCases) {
    const std::string runtime = c.runtime == nullptr                      ? ""
                                : std::strcmp(c.runtime, "relative") == 0 ? "run/user"
                                                                          : home.path() + c.runtime;
    const ScopedVariable variable("DBUS_SESSION_BUS_ADDRESS", c.variable);
    const ScopedVariable runtimeVariable("XDG_RUNTIME_DIR", c.runtime == nullptr ? nullptr : runtime.c_str());
    std::string wanted = c.address;
    if (wanted.starts_with("@")) wanted = "unix:path=" + home.path() + wanted.substr(1);
    EXPECT_EQ(SessionBusAddress(), wanted) << (c.variable ? c.variable : "(unset)") << " " << runtime;
  }
}

}  // namespace
