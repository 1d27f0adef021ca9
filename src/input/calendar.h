// Calendar arithmetic: small pure operations on SYSTEMTIME records.
//
// Only year, month, day, hour and minute are read or written; every field is an unsigned 16-bit
// number. Nothing validates: NormalizeTime carries values that are too large into the next
// field and leaves a day or month of 0 alone.
#pragma once

#include <cstdint>

#include "platform/calendar_record.h"

// DaysInMonth, the month-length rule, is the platform's (platform/systime.h): the store's date
// conversion uses the same rule.
void NormalizeTime(SYSTEMTIME* record);
int CompareDateTime(const SYSTEMTIME* a, const SYSTEMTIME* b);  // +1 a later, -1 earlier, 0
int CompareMonthDay(const SYSTEMTIME* a, const SYSTEMTIME* b);  // the same, month and day only
void ResolveDayForTime(SYSTEMTIME* record, const SYSTEMTIME* reference);
void ResolveMonthForDay(SYSTEMTIME* record, const SYSTEMTIME* reference);
