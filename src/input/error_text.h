// The message of the last input check.
//
// g_errorText holds exactly one fixed message from the first check that failed; SetErrorText is
// its only writer. Inside the input readers its length is also a signal: after ReadDateField
// returns 0, empty means the field was absent, non-empty that it was malformed.
#pragma once

#include <cstddef>

constexpr size_t ErrorTextCapacity = 1024;  // units, terminator included

extern char16_t g_errorText[ErrorTextCapacity];

// Replaces the content of g_errorText with message; copies at most ErrorTextCapacity - 1 units
// including the terminator, so a message that does not fit is cut and stays terminated.
void SetErrorText(const char16_t* message);

// The address of the first character of g_errorText, for showing it.
const char16_t* GetErrorText();
