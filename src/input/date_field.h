// Date field reader: one run of digit pairs (half- or full-width) into a SYSTEMTIME.
//
// ReadDateField picks the form from the number of pairs, the all-day flag and (for four pairs)
// the first pair, fills the fields the form names and completes the rest from the reference. It
// returns 1 when a date was read, with the all-day flag set to the form read; 0 otherwise, with
// g_errorText empty for an absent field and BadDateMessage for a malformed one. Values are not
// range-checked and the result is not normalised: the caller's NormalizeTime carries what is too
// large.
#pragma once

#include <cstdint>

#include "ground/calendar_record.h"

constexpr int MaxDigitPairs = 6;

// *count holds the capacity on entry and the number of pairs read on success.
// Returns 0 for an odd number of units or more pairs than the capacity (*count unchanged).
int ReadDigitPairs(const char16_t* text, uint16_t* slots, int* count);

// The fields that text, a run that ReadDateField read with the flag allDay on entry, gives itself:
// two letters a pair, "YYYYMMDD", "MMDDHHmm", "DD", "HH"…; the rest came from the reference. Null
// when the text is no date form.
const char* FormLayout(const char16_t* text, uint8_t allDay);

int ReadDateField(const char16_t* text, SYSTEMTIME* result, uint8_t* allDay, const SYSTEMTIME* reference);
