// Conversions between UTF-16 and UTF-8, for everything this platform exchanges with files, the
// terminal and the command line.
#pragma once

#include <string>
#include <string_view>

// The UTF-8 form of text; a lone surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

// The UTF-16 form of text; an invalid UTF-8 sequence becomes U+FFFD.
std::u16string FromUtf8(std::string_view text);
