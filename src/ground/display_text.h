// The one rule for control characters in a text the program shows, prints or stores.
//
// A control never reaches a terminal, a window or an item raw: it is replaced by U+FFFD, one
// for one, so that no text hands the terminal a command, breaks a line or a calendar reader's
// property, and the question shows what will be stored. Controls are the C0 controls (but tab,
// and line feed where a text may have several lines), DEL and the C1 controls (U+0080–U+009F).
// The bidirectional embeddings, overrides and isolates (U+202A–U+202E, U+2066–U+2069) reorder
// the text around them, so a text shown or printed could read otherwise than the one stored:
// they are replaced where a text is shown or printed, and stored as they were typed (a
// calendar shows them as the writer of a right-to-left text meant them).
#pragma once

#include <string>
#include <string_view>

// Where a text goes, which decides what stays of its controls.
enum class TextUse {
  Stored,  // a text of an item (subject, location): tab and the bidirectional controls stay
  Shown,   // a message box, on a terminal or in a window: tab and line feeds stay
  Line,    // one line on standard error: tab stays
};

// text with every control that use does not keep replaced by U+FFFD.
std::u16string ReplaceControls(std::u16string_view text, TextUse use);

// ReplaceControls(text, Shown) in UTF-8 (invalid UTF-16 as U+FFFD), the form the terminal and
// zenity are given; a null text is empty.
std::string DisplayUtf8(const char16_t* text);

// ReplaceControls(text, Line) of a UTF-8 text (invalid UTF-8 as U+FFFD), in UTF-8.
std::string DisplayLine(std::string_view text);
