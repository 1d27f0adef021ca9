// The month lengths and day counts of the proleptic Gregorian calendar (Howard Hinnant's
// algorithms), and civil times counted in seconds through them.
#include "ground/civil_time.h"

#include <cassert>

uint16_t DaysInMonth(int32_t year, uint16_t month) {
  // 1900 is not a leap year, but 2000 is; a month outside 1..12 gives 0, so a caller can reject
  // it.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    case 2: return leap ? 29 : 28;
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12: return 31;
    default: return 0;
  }
}

int64_t DaysFromCivil(int64_t year, int month, int day) {
  // Years are counted from March, so the leap day ends a year: January and February 2024 count as
  // year 2023.
  year -= month <= 2;
  // This is floor division for negative years: year -1 gives era -1, not 0.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;                                               // [0, 399]
  // Month 3 maps to 0 and month 2 to 11; February 1 is (153*11+2)/5 = 337 days after March 1.
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;  // [0, 365], from March
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;   // [0, 146096]
  // The offset puts 1970-01-01 at 0: year 1969, era 4, year of era 369, day of year 306, day of
  // era 135080.
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int64_t* year, int* month, int* day) {
  assert(year != nullptr && month != nullptr && day != nullptr);
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;                                                         // [0, 146096]
  // The three subtractions take out the leap days of each 4, 100 and 400 years, so the division by
  // 365 lands in [0, 399].
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // [0, 399]
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);             // [0, 365]
  const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;                                             // [0, 11]
  *day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  *month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  *year = yearOfEra + era * 400 + (*month <= 2);
}

int64_t SecondsFromCivil(const CivilTime& time) {
  return DaysFromCivil(time.year, time.month, time.day) * SecondsPerDay + time.hour * 3600 + time.minute * 60 +
         time.second;
}

CivilTime CivilFromSeconds(int64_t seconds) {
  // Division truncates toward zero, so -1 second first gives days 0 and rest -1; the fix-up makes
  // it day -1 at 86399 seconds, 1969-12-31 23:59:59.
  int64_t days = seconds / SecondsPerDay, rest = seconds % SecondsPerDay;
  if (rest < 0) {
    rest += SecondsPerDay;
    --days;
  }
  CivilTime time;
  CivilFromDays(days, &time.year, &time.month, &time.day);
  time.hour = static_cast<int>(rest / 3600);
  time.minute = static_cast<int>(rest / 60 % 60);
  time.second = static_cast<int>(rest % 60);
  return time;
}

int DayOfWeek(const CivilTime& time) {
  const int64_t days = DaysFromCivil(time.year, time.month, time.day);  // 1970-01-01 was a Thursday
  // Day 0 was a Thursday (4), and the outer +7 keeps negative days in range: day -1 gives 3, a
  // Wednesday.
  return static_cast<int>(((days + 4) % 7 + 7) % 7);
}
