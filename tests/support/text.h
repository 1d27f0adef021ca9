// Wide texts as UTF-8 for test failure messages, and back.
#pragma once

#include <string>

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf8(const std::u16string& text);
std::u16string Utf16(const std::string& text);
