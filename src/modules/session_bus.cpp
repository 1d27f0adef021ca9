// The session bus's address from the environment and the user bus socket.
#include "modules/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>

#include "ground/text_rules.h"

namespace {

// value as the value of a D-Bus address: every byte but ASCII letters, digits and "-_/." as %xx
// (escaping more than the bytes that must be is always allowed).
std::string EscapedValue(const std::string& value) {
  constexpr char Digits[] = "0123456789abcdef";
  std::string escaped;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '-' ||
        byte == '_' || byte == '/' || byte == '.') {
      escaped += c;
    } else {
      escaped += '%';
      escaped += Digits[byte >> 4];
      escaped += Digits[byte & 0xF];
    }
  }
  return escaped;
}

}  // namespace

std::string SessionBusAddress() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (IsSet(address)) return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!IsAbsolutePath(runtime)) return {};
  const std::string socketPath = std::string(runtime) + "/bus";
  struct stat status {};
  if (stat(socketPath.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return {};
  return "unix:path=" + EscapedValue(socketPath);
}
