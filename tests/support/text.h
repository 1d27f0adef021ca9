// Readable forms of wide texts and calendar records for test failure messages.
#pragma once

#include <string>

#include "platform/systime.h"

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf8(const std::u16string& text);
std::u16string Utf16(const std::string& text);

// "YYYY-MM-DD HH:MM"; fields the readers leave 0 (day of week, second, milliseconds) are
// appended as " dow=.. s=.. ms=.." when they are not 0. An all-zero record is "zero".
std::string Show(const SYSTEMTIME& t);
