// A text as a message box may show it, on a terminal or in a window.
//
// Each C0 control but line feed and tab, DEL and each C1 control becomes U+FFFD, the mark the
// store writes for them, so that a box never hands the terminal a command and shows what will
// be stored. Every form of the box shows this, never the raw text.
#pragma once

#include <string>
#include <string_view>

std::u16string DisplayText(std::u16string_view text);

// DisplayText in UTF-8 (invalid UTF-16 as U+FFFD), the form the terminal and zenity are given;
// a null text is empty.
std::string DisplayUtf8(const char16_t* text);
