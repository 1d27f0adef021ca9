// The month lengths, day and second counts of the proleptic Gregorian calendar, the ordering of
// records and the record of a broken-down time.
#include "ground/calendar_record.h"

#include <cassert>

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

int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;                                                // [0, 399]
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;  // [0, 365], from March
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;   // [0, 146096]
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int64_t* year, int* month, int* day) {
  assert(year != nullptr && month != nullptr && day != nullptr);
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;                                                         // [0, 146096]
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // [0, 399]
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);             // [0, 365]
  const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;                                             // [0, 11]
  *day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  *month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  *year = yearOfEra + era * 400 + (*month <= 2);
}

int64_t SecondsFromCivil(const SYSTEMTIME& time) {
  return DaysFromCivil(time.wYear, time.wMonth, time.wDay) * SecondsPerDay + time.wHour * 3600 + time.wMinute * 60 +
         time.wSecond;
}

SYSTEMTIME CivilFromSeconds(int64_t seconds) {
  int64_t days = seconds / SecondsPerDay, rest = seconds % SecondsPerDay;
  if (rest < 0) {
    rest += SecondsPerDay;
    --days;
  }
  int64_t year;
  int month, day;
  CivilFromDays(days, &year, &month, &day);
  return SYSTEMTIME{static_cast<uint16_t>(year), static_cast<uint16_t>(month), 0, static_cast<uint16_t>(day),
                    static_cast<uint16_t>(rest / 3600), static_cast<uint16_t>(rest / 60 % 60),
                    static_cast<uint16_t>(rest % 60), 0};
}

SYSTEMTIME FromCalendarFields(const std::tm& fields) {
  return SYSTEMTIME{static_cast<uint16_t>(fields.tm_year + 1900), static_cast<uint16_t>(fields.tm_mon + 1), 0,
                    static_cast<uint16_t>(fields.tm_mday), static_cast<uint16_t>(fields.tm_hour),
                    static_cast<uint16_t>(fields.tm_min), static_cast<uint16_t>(fields.tm_sec), 0};
}

int CompareCivil(const SYSTEMTIME& a, const SYSTEMTIME& b, CivilPrecision precision) {
  static constexpr uint16_t SYSTEMTIME::*Fields[] = {&SYSTEMTIME::wYear, &SYSTEMTIME::wMonth,  &SYSTEMTIME::wDay,
                                                     &SYSTEMTIME::wHour, &SYSTEMTIME::wMinute, &SYSTEMTIME::wSecond};
  const int compared = precision == CivilPrecision::Day ? 3 : precision == CivilPrecision::Minute ? 5 : 6;
  for (int i = 0; i < compared; ++i)
    if (a.*Fields[i] != b.*Fields[i]) return a.*Fields[i] < b.*Fields[i] ? -1 : 1;
  return 0;
}
