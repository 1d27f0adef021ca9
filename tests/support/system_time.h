// Times in tests: SYSTEMTIME records made from their fields, shown as short texts for tables and
// failure messages, and read back from such a text; civil times and instants shown alike.
#pragma once

#include <cstdint>
#include <string>

#include "ground/calendar_record.h"
#include "ground/civil_time.h"

// The record of that date and time of day, day of week and milliseconds 0. Fields are taken as
// they are, in range or not: At(2024, 13, 0, 24, 60) is such a record too.
constexpr SYSTEMTIME At(uint16_t year, uint16_t month, uint16_t day, uint16_t hour = 0, uint16_t minute = 0,
                        uint16_t second = 0) {
  return SYSTEMTIME{year, month, 0, day, hour, minute, second, 0};
}

// "YYYY-MM-DD HH:MM", followed by " dow=N", " s=N" and " ms=N" for each of day of week, second
// and milliseconds that is not 0, so a text shows a stray write to those fields. Values out of
// range are written as they are ("2024-13-00 24:60").
std::string SystemTimeText(const SYSTEMTIME& time);

// The record a "YYYY-MM-DD HH:MM" text names (day of week, second, milliseconds 0); throws
// std::invalid_argument for any other text, which the test framework reports as a failure.
SYSTEMTIME SystemTimeFromText(const std::string& text);

// "YYYY-MM-DD HH:MM", followed by " s=N" when the second is not 0.
std::string CivilText(const CivilTime& time);

// CivilText of what a UTC clock shows at the instant.
inline std::string InstantText(Instant instant) { return CivilText(UtcCivil(instant)); }
