// UTF-16 text to UTF-8, for everything this platform hands to files and the terminal.
#pragma once

#include <string>
#include <string_view>

// The UTF-8 form of text; a lone surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
