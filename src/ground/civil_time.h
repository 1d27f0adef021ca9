// The calendar's day counts, and its terms for time as the host speaks them: a civil time and an
// instant are types of their own, as CCTZ's civil_second and time_point or Hinnant's
// local_seconds and sys_seconds separate them. A civil time (a wall time or a date) becomes an
// instant only when read in a zone (host/time_zone.h), and an instant is read in a zone to give a
// wall time. "No date" is a value of neither: where a time may be missing, it is a std::optional.
// Pure functions of the proleptic Gregorian calendar; they read no clock and no zone.
#pragma once

#include <compare>
#include <cstdint>

constexpr int64_t SecondsPerDay = 86400;

// The days of month (1..12) in year, by the proleptic Gregorian rule; 0 for a month outside
// 1..12. The one month-length rule of the program: calendar arithmetic, the store's date
// conversion and the history's reader all use it.
uint16_t DaysInMonth(int32_t year, uint16_t month);

// Days from 1970-01-01 to a proleptic Gregorian date, and back (Howard Hinnant's
// days_from_civil and civil_from_days): eras of 400 years repeat exactly, so any day count works.
int64_t DaysFromCivil(int64_t year, int month, int day);
void CivilFromDays(int64_t days, int64_t* year, int* month, int* day);

// A date and a time of day, as a calendar or a wall clock shows them, in no zone; a date alone is
// its day's 00:00:00. Ordered field by field, year first: the one ordering of date-times (the
// device's records are ordered through it, CompareCivil in calendar_record.h).
struct CivilTime {
  int64_t year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
  friend auto operator<=>(const CivilTime&, const CivilTime&) = default;
};

// A moment of the UTC time line: seconds since 1970-01-01 00:00 UTC, leap seconds not counted.
struct Instant {
  int64_t seconds = 0;
  friend auto operator<=>(const Instant&, const Instant&) = default;
};

// Seconds from 1970-01-01 00:00 to time on a clock that never changes, such as UTC or a wall clock
// read as if it were one; and back. Any year works.
int64_t SecondsFromCivil(const CivilTime& time);
CivilTime CivilFromSeconds(int64_t seconds);

// The civil time a UTC clock shows at an instant, and the instant at which it shows a time.
inline CivilTime UtcCivil(Instant instant) { return CivilFromSeconds(instant.seconds); }
inline Instant UtcInstant(const CivilTime& utc) { return Instant{SecondsFromCivil(utc)}; }

// The date of time: its day at 00:00:00.
constexpr CivilTime DayOf(const CivilTime& time) { return CivilTime{time.year, time.month, time.day}; }

// The day of the week of time's date: 0 Sunday to 6 Saturday.
int DayOfWeek(const CivilTime& time);
