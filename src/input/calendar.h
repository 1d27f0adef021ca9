// Calendar arithmetic: small pure operations on SYSTEMTIME records.
//
// Only year, month, day, hour and minute are read or written (day of week, second
// and milliseconds are never looked at, and the day of week is not recomputed); every field is
// an unsigned 16-bit number and every stored result wraps modulo 2^16. Nothing validates:
// NormalizeTime carries values that are too large into the next field and leaves a day or month
// of 0 alone, and the completion steps may leave month 13 or day 31 of a 30-day month for the
// caller's NormalizeTime to carry.
#pragma once

#include <cstdint>

#include "ground/calendar_record.h"

// DaysInMonth, the month-length rule, and CompareCivil, the one ordering of date-times, are the
// ground's (ground/calendar_record.h): every comparison here is CompareCivil's, and the store's
// date conversion and the iCalendar writer use the same ones.
void NormalizeTime(SYSTEMTIME* record);
int CompareDateTime(const SYSTEMTIME* a, const SYSTEMTIME* b);  // +1 a later, -1 earlier, 0; to the minute
int CompareMonthDay(const SYSTEMTIME* a, const SYSTEMTIME* b);  // the same, month and day only
void ResolveDayForTime(SYSTEMTIME* record, const SYSTEMTIME* reference);
void ResolveMonthForDay(SYSTEMTIME* record, const SYSTEMTIME* reference);
