// UUIDs from getrandom.
#include "host/item_uid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>

namespace {

UidSource g_uidSource = nullptr;

}  // namespace

std::string NewUid() {
  if (g_uidSource != nullptr) return g_uidSource();
  // A version 4 UUID (RFC 4122): 122 random bits.
  unsigned char bytes[16];
  size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};  // no UID, so no file: WriteItemFile refuses it
    filled += static_cast<size_t>(n);
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  char text[37];  // 36 characters and the terminator
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

void SetUidSource(UidSource source) { g_uidSource = source; }
