// Calendar arithmetic on SYSTEMTIME fields: carrying downwards, comparing, completing from a
// reference. Every comparison is the one ordering of date-times (CompareCivil), on records whose
// fields not compared were made equal first.
#include "input/calendar.h"

#include <cassert>

namespace {

// Adds to a 16-bit field, wrapping modulo 2^16 like every stored result here.
void Add(uint16_t& field, unsigned amount) { field = static_cast<uint16_t>(field + amount); }

}  // namespace

// Carries downwards only, minutes into hours into days, months into years, then days into
// months. Months are folded before days so that a day overflow is always measured against a
// real month; a month of 0 has length 0, so a day of 1 or more moves it to month 1 unchanged,
// while a day of 0 is never carried. Worst case a day near 2^16 walks about 2,150 months.
void NormalizeTime(SYSTEMTIME* record) {
  assert(record != nullptr);
  while (record->wMinute > 59) {
    record->wMinute -= 60;
    Add(record->wHour, 1);
  }
  while (record->wHour > 23) {
    record->wHour -= 24;
    Add(record->wDay, 1);
  }
  while (record->wMonth > 12) {
    record->wMonth -= 12;
    Add(record->wYear, 1);
  }
  // The month length is looked up afresh each time, so a long overflow walks the real months,
  // leap Februaries included.
  for (;;) {
    uint16_t length = DaysInMonth(record->wYear, record->wMonth);
    if (record->wDay <= length) break;
    record->wDay -= length;
    Add(record->wMonth, 1);
    if (record->wMonth == 13) {
      record->wMonth = 1;
      Add(record->wYear, 1);
    }
  }
}

// Year, month, day, hour, minute: the first that differs decides.
int CompareDateTime(const SYSTEMTIME* a, const SYSTEMTIME* b) { return CompareCivil(*a, *b, CivilPrecision::Minute); }

// The dates of one year: a's month and day in b's year.
int CompareMonthDay(const SYSTEMTIME* a, const SYSTEMTIME* b) {
  SYSTEMTIME inYear = *a;
  inYear.wYear = b->wYear;
  return CompareCivil(inYear, *b, CivilPrecision::Day);
}

// The record holds a time of day: it takes the reference's date, and the next day when its time
// is strictly earlier than the reference's (an equal time stays on the same day). The day may
// pass the month's end; NormalizeTime carries it.
void ResolveDayForTime(SYSTEMTIME* record, const SYSTEMTIME* reference) {
  assert(record != nullptr && reference != nullptr);
  record->wYear = reference->wYear;
  record->wMonth = reference->wMonth;
  record->wDay = reference->wDay;
  if (CompareCivil(*record, *reference, CivilPrecision::Minute) < 0) Add(record->wDay, 1);
}

// The record holds a day of the month: it takes the reference's year and month, and the next
// month when its day is strictly smaller than the reference's (an equal day stays in the same
// month). Month 13 and a day past the month's end are left for NormalizeTime to carry.
void ResolveMonthForDay(SYSTEMTIME* record, const SYSTEMTIME* reference) {
  assert(record != nullptr && reference != nullptr);
  record->wYear = reference->wYear;
  record->wMonth = reference->wMonth;
  if (CompareCivil(*record, *reference, CivilPrecision::Day) < 0) Add(record->wMonth, 1);
}
