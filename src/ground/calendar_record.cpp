// The records read in the ordering of civil times, and the record of a broken-down time.
#include "ground/calendar_record.h"

#include <compare>

// Each field is widened as it stands, with no check and no normalising; the record's day of week
// and milliseconds are dropped.
CivilTime CivilOf(const SYSTEMTIME& time) {
  return CivilTime{time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

// The braces follow the struct's field order: year, month, day of week (0), day, hour, minute,
// second, milliseconds (0).
SYSTEMTIME RecordOf(const CivilTime& time) {
  return SYSTEMTIME{static_cast<uint16_t>(time.year),
                    static_cast<uint16_t>(time.month),
                    0,
                    static_cast<uint16_t>(time.day),
                    static_cast<uint16_t>(time.hour),
                    static_cast<uint16_t>(time.minute),
                    static_cast<uint16_t>(time.second),
                    0};
}

SYSTEMTIME FromCalendarFields(const std::tm& fields) {
  // The C library counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 become
  // 2024 and 1; tm_wday is not copied.
  return SYSTEMTIME{static_cast<uint16_t>(fields.tm_year + 1900),
                    static_cast<uint16_t>(fields.tm_mon + 1),
                    0,
                    static_cast<uint16_t>(fields.tm_mday),
                    static_cast<uint16_t>(fields.tm_hour),
                    static_cast<uint16_t>(fields.tm_min),
                    static_cast<uint16_t>(fields.tm_sec),
                    0};
}

namespace {

// The civil time of the fields that precision reads; the others 0.
CivilTime Reading(const SYSTEMTIME& time, CivilPrecision precision) {
  CivilTime read = CivilOf(time);
  // Day reads only the date, so 09:15 and 17:40 of one day compare equal; Minute reads 14:30:59
  // and 14:30:00 as equal.
  if (precision == CivilPrecision::Day) read.hour = read.minute = 0;
  if (precision != CivilPrecision::Second) read.second = 0;
  return read;
}

}  // namespace

int CompareCivil(const SYSTEMTIME& a, const SYSTEMTIME& b, CivilPrecision precision) {
  // The defaulted ordering of CivilTime compares year, then month, day, hour, minute and second,
  // and the first difference decides.
  const std::strong_ordering order = Reading(a, precision) <=> Reading(b, precision);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}
