// The calendar record, SYSTEMTIME, in the device's shape; the day counts of the calendar, its
// records' ordering and the record of the C library's broken-down time.
//
// SYSTEMTIME holds eight unsigned 16-bit fields in the platform's order. The counts, the ordering
// and the conversion are pure functions of the proleptic Gregorian calendar; they read no clock
// and no zone. The host speaks of time in civil times and instants (civil_time.h); the device's
// store object model and its clock convert.
#pragma once

#include <cstdint>
#include <ctime>

#include "ground/civil_time.h"

struct SYSTEMTIME {
  uint16_t wYear;          // e.g. 2024
  uint16_t wMonth;         // [1:12] for a real date; 0 and above 12 occur before normalising
  uint16_t wDayOfWeek;     // [0:6], 0 = Sunday; only GetLocalTime fills it
  uint16_t wDay;           // [1:31] for a real date
  uint16_t wHour;          // [0:23]
  uint16_t wMinute;        // [0:59]
  uint16_t wSecond;        // [0:59]
  uint16_t wMilliseconds;  // [0:999]
};
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME is eight 16-bit fields");

// How far down an ordering of records reads: the date (year, month, day), then the hour and
// minute, then the second.
enum class CivilPrecision { Day, Minute, Second };

// The records in the one ordering of date-times (CivilTime's, civil_time.h): -1, 0 or +1 as a
// lies before, at or after b, comparing year, month, day and, as precision says, hour, minute
// and second; the first field that differs decides, each as an unsigned 16-bit number (no field
// is normalised). Day of week and milliseconds never take part.
int CompareCivil(const SYSTEMTIME& a, const SYSTEMTIME& b, CivilPrecision precision);

// The civil time of a record (its date and time of day), and the record of a civil time (day of
// week and milliseconds 0; each field as a 16-bit number holds it): where the device's dates
// meet the host's terms (the store object model, the clock, the entry's --undo question).
CivilTime CivilOf(const SYSTEMTIME& time);
SYSTEMTIME RecordOf(const CivilTime& time);

// The record of the C library's broken-down time: its date and time of day, fields as they are
// (a leap second stays 60); day of week and milliseconds 0.
SYSTEMTIME FromCalendarFields(const std::tm& fields);
