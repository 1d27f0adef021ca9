// Calendar arithmetic: small pure operations on SYSTEMTIME records.
//
// Only year, month, day, hour and minute are read or written; every field is an unsigned 16-bit
// number. Nothing validates: NormalizeTime carries values that are too large into the next
// field and leaves a day or month of 0 alone.
#pragma once

#include <cstdint>

#include "platform/systime.h"

uint16_t DaysInMonth(int32_t year, uint16_t month);  // 0 for a month outside 1..12
void NormalizeTime(SYSTEMTIME* record);
int CompareDateTime(const SYSTEMTIME* a, const SYSTEMTIME* b);  // +1 a later, -1 earlier, 0
int CompareMonthDay(const SYSTEMTIME* a, const SYSTEMTIME* b);  // the same, month and day only
void ResolveDayForTime(SYSTEMTIME* record, const SYSTEMTIME* reference);
void ResolveMonthForDay(SYSTEMTIME* record, const SYSTEMTIME* reference);
