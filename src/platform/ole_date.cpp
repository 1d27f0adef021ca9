#include "platform/ole_date.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr int64_t SecondsPerDay = 86400;
constexpr int64_t EpochFromCivil = -25569;  // 1899-12-30 counted from 1970-01-01

// Days from 1970-01-01 to the proleptic Gregorian date; eras of 400 years repeat exactly.
int64_t DaysFromCivil(int year, int month, int day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;                                      // [0, 399]
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;  // [0, 365], from March
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;  // [0, 146096]
  return era * 146097 + dayOfEra - 719468;
}

// The inverse of DaysFromCivil.
void CivilFromDays(int64_t days, int* year, int* month, int* day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;                                                    // [0, 146096]
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // [0, 399]
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);        // [0, 365]
  const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;                                        // [0, 11]
  *day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  *month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  *year = static_cast<int>(yearOfEra + era * 400 + (*month <= 2));
}

}  // namespace

bool SystemTimeToDate(const SYSTEMTIME& record, DATE* date) {
  if (record.wYear < MinDateYear || record.wYear > MaxDateYear) return false;
  if (record.wMonth < 1 || record.wMonth > 12) return false;
  if (record.wDay < 1 || record.wDay > DaysInMonth(record.wYear, record.wMonth)) return false;
  if (record.wHour > 23 || record.wMinute > 59 || record.wSecond > 59) return false;
  const int64_t days = DaysFromCivil(record.wYear, record.wMonth, record.wDay) - EpochFromCivil;
  const double fraction =
      static_cast<double>(record.wHour * 3600 + record.wMinute * 60 + record.wSecond) / SecondsPerDay;
  *date = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
  return true;
}

bool DateToSystemTime(DATE date, SYSTEMTIME* record) {
  // Far outside the years a DATE may carry (and NaN): refuse before converting to an integer.
  if (!(std::fabs(date) < 4.0e6)) return false;
  const double whole = std::trunc(date);
  int64_t days = static_cast<int64_t>(whole);
  int64_t seconds = std::llround(std::fabs(date - whole) * SecondsPerDay);
  if (seconds == SecondsPerDay) {  // rounded up to the next midnight
    ++days;
    seconds = 0;
  }
  int year, month, day;
  CivilFromDays(days + EpochFromCivil, &year, &month, &day);
  if (year < MinDateYear || year > MaxDateYear) return false;
  *record = SYSTEMTIME{static_cast<uint16_t>(year), static_cast<uint16_t>(month), 0, static_cast<uint16_t>(day),
                       static_cast<uint16_t>(seconds / 3600), static_cast<uint16_t>(seconds / 60 % 60),
                       static_cast<uint16_t>(seconds % 60), 0};
  return true;
}
