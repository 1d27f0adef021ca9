// The month lengths of the proleptic Gregorian calendar, the records read in the ordering of civil
// times, and the record of a broken-down time.
#include "ground/calendar_record.h"

#include <compare>

uint16_t DaysInMonth(int32_t year, uint16_t month) {
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  switch (month) {
    case 4: case 6: case 9: case 11:
      return 30;
    case 2:
      return leap ? 29 : 28;
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
      return 31;
    default:
      return 0;
  }
}

SYSTEMTIME FromCalendarFields(const std::tm& fields) {
  return SYSTEMTIME{static_cast<uint16_t>(fields.tm_year + 1900), static_cast<uint16_t>(fields.tm_mon + 1), 0,
                    static_cast<uint16_t>(fields.tm_mday), static_cast<uint16_t>(fields.tm_hour),
                    static_cast<uint16_t>(fields.tm_min), static_cast<uint16_t>(fields.tm_sec), 0};
}

namespace {

// The civil time of the fields that precision reads; the others 0.
CivilTime Reading(const SYSTEMTIME& time, CivilPrecision precision) {
  CivilTime read{time.wYear, time.wMonth, time.wDay, 0, 0, 0};
  if (precision != CivilPrecision::Day) {
    read.hour = time.wHour;
    read.minute = time.wMinute;
  }
  if (precision == CivilPrecision::Second) read.second = time.wSecond;
  return read;
}

}  // namespace

int CompareCivil(const SYSTEMTIME& a, const SYSTEMTIME& b, CivilPrecision precision) {
  const std::strong_ordering order = Reading(a, precision) <=> Reading(b, precision);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}
