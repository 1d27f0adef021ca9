// Printable forms of wide texts and capture spans, for test failure messages and tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pattern/matcher.h"

// ASCII as is; backslash, LF, CR, TAB and every other unit outside printable ASCII escaped as
// \\, \n, \r, \t and \uXXXX, so a message shows exactly which units a text holds.
std::string showText(std::u16string_view text);

// The spans of a capture array as "s,e s,e ...": offsets in code units from text, "-" for a
// position that was not recorded. "(a)?ab" on "ab" gives "0,2 0,1".
std::string dumpCaptures(const CaptureSpan* captures, int32_t count, const char16_t* text);
