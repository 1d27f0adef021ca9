/*
 * Turns wide text and capture arrays into ASCII strings for assertion messages, escaping character
 * by character and giving spans as code-unit offsets from the subject's start.
 */
#include "support/capture_dump.h"

#include <cstdio>

std::string showText(std::u16string_view text) {
  std::string shown;
  for (char16_t unit : text) {
    if (unit == u'\\') {
      shown += "\\\\";
    } else if (unit == u'\n') {
      shown += "\\n";
    } else if (unit == u'\r') {
      shown += "\\r";
    } else if (unit == u'\t') {
      shown += "\\t";
    } else if (unit >= 0x20 && unit < 0x7F) {
      shown += char(unit);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", unsigned(unit));
      shown += escaped;
    }
  }
  return shown;
}

namespace {
std::string offsetOf(const char16_t* position, const char16_t* text) {
  // Null marks a position that was never recorded.
  return position ? std::to_string(position - text) : "-";
}
}  // namespace

std::string dumpCaptures(const CaptureSpan* captures, int32_t count, const char16_t* text) {
  std::string dump;
  for (int32_t n = 0; n < count; ++n) {
    if (n > 0) dump += ' ';
    dump += offsetOf(captures[n].spanStart, text) + "," + offsetOf(captures[n].spanEnd, text);
  }
  return dump;
}
