// SYSTEMTIME to the store's DATE and back, through the day count from 1970.
#include "platform/ole_date.h"

#include <cassert>
#include <cmath>
#include <cstdint>

namespace {

// DaysFromCivil counts from 1970-01-01, so subtracting this negative offset rebases the count to
// 1899-12-30: 1970-01-01 becomes day 25569.
constexpr int64_t EpochFromCivil = -25569;  // 1899-12-30 counted from 1970-01-01

}  // namespace

DateFault FindDateFault(const SYSTEMTIME& record) {
  if (record.wYear < MinDateYear || record.wYear > MaxDateYear) return DateFault::Year;
  if (record.wMonth < 1 || record.wMonth > 12) return DateFault::Month;
  if (record.wDay < 1 || record.wDay > DaysInMonth(record.wYear, record.wMonth)) return DateFault::Day;
  if (record.wHour > 23 || record.wMinute > 59 || record.wSecond > 59) return DateFault::TimeOfDay;
  return DateFault::None;
}

bool SystemTimeToDate(const SYSTEMTIME& record, DATE* date) {
  assert(date != nullptr);
  if (FindDateFault(record) != DateFault::None) return false;
  const int64_t days = DaysFromCivil(record.wYear, record.wMonth, record.wDay) - EpochFromCivil;
  const double fraction =
      static_cast<double>(record.wHour * 3600 + record.wMinute * 60 + record.wSecond) / SecondsPerDay;
  *date = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
  return true;
}

bool DateToSystemTime(DATE date, SYSTEMTIME* record) {
  assert(record != nullptr);
  // Far outside the years a DATE may carry (and NaN): refuse before converting to an integer.
  if (!(std::fabs(date) < 4.0e6)) return false;
  const double whole = std::trunc(date);
  int64_t days = static_cast<int64_t>(whole);
  // Taking the magnitude recovers the forward fraction for negative dates: -1.25 truncates to -1
  // and leaves 21600 seconds, which is 06:00 on day -1 (1899-12-29).
  int64_t seconds = std::llround(std::fabs(date - whole) * SecondsPerDay);
  // A time such as 23:59:59.6 rounds to 86400 seconds and is carried into the next day at
  // 00:00:00.
  if (seconds == SecondsPerDay) {  // rounded up to the next midnight
    ++days;
    seconds = 0;
  }
  int64_t year;
  int month, day;
  CivilFromDays(days + EpochFromCivil, &year, &month, &day);
  // The year is checked only after rounding, so a date that rounds past 9999-12-31, such as the
  // midnight that follows it, is refused.
  if (year < MinDateYear || year > MaxDateYear) return false;
  *record = SYSTEMTIME{static_cast<uint16_t>(year),
                       static_cast<uint16_t>(month),
                       0,
                       static_cast<uint16_t>(day),
                       static_cast<uint16_t>(seconds / 3600),
                       static_cast<uint16_t>(seconds / 60 % 60),
                       static_cast<uint16_t>(seconds % 60),
                       0};
  return true;
}
