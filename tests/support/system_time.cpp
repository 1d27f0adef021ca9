/*
 * Formats SYSTEMTIME and civil-time records as short texts for tests, and parses the "YYYY-MM-DD
 * HH:MM" form back into a record.
 */
#include "support/system_time.h"

#include <cstdio>
#include <stdexcept>

std::string SystemTimeText(const SYSTEMTIME& time) {
  // 80 bytes leave room for the fixed part and all three optional suffixes, even with five-digit
  // field values.
  char text[80];
  int n = std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", time.wYear, time.wMonth, time.wDay, time.wHour,
                        time.wMinute);
  // Each suffix is written at offset n, which is the length of what has been printed so far.
  if (time.wDayOfWeek != 0) n += std::snprintf(text + n, sizeof text - n, " dow=%u", time.wDayOfWeek);
  if (time.wSecond != 0) n += std::snprintf(text + n, sizeof text - n, " s=%u", time.wSecond);
  if (time.wMilliseconds != 0) std::snprintf(text + n, sizeof text - n, " ms=%u", time.wMilliseconds);
  return text;
}

std::string CivilText(const CivilTime& time) {
  char text[80];
  const int n = std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d", static_cast<long long>(time.year),
                              time.month, time.day, time.hour, time.minute);
  if (time.second != 0) std::snprintf(text + n, sizeof text - n, " s=%d", time.second);
  return text;
}

SYSTEMTIME SystemTimeFromText(const std::string& text) {
  SYSTEMTIME time{};
  int consumed = -1;
  int fields = std::sscanf(text.c_str(), "%hu-%hu-%hu %hu:%hu%n", &time.wYear, &time.wMonth, &time.wDay, &time.wHour,
                           &time.wMinute, &consumed);
  // %n is not counted in fields. Requiring consumed to equal the text's length rejects trailing
  // text, so "2024-06-12 14:30 x" throws.
  if (fields != 5 || consumed != static_cast<int>(text.size()))
    throw std::invalid_argument("not a \"YYYY-MM-DD HH:MM\" time: " + text);
  return time;
}
