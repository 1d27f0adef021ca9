// The modal message box: text on a terminal, or a window on the desktop (host/dialog.h).
//
// MessageBoxW writes the caption, ": " and the text to standard error, shown as DisplayText
// (ground/display_text.h) shows it, adding a line feed when the text does not end with one. A Yes/No box then prompts
// "[y/N] " (in the user's language: translation.h) and reads one line from standard input: y,
// yes or はい (any case, half- or full-width, blanks around ignored) answer Yes in every
// language; anything else, an empty line, a line longer than 64 octets and the end of input
// answer No. When no line feed ends the answer (the end of input, or a line
// cut off at its bound, where reading stops), a line feed follows the prompt. An OK box returns
// at once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

using HWND = void*;  // a window; there are none here, owners are always null

constexpr uint32_t MB_OK = 0;              // an OK button only
constexpr uint32_t MB_YESNO = 4;           // Yes and No buttons
constexpr uint32_t MB_TYPEMASK = 0x0F;     // the bits that choose the buttons
constexpr uint32_t MB_ICONERROR = 0x10;    // the error icon
constexpr uint32_t MB_ICONWARNING = 0x30;  // the warning icon
constexpr uint32_t MB_ICONMASK = 0xF0;     // the bits that choose the icon
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Returns IDOK for MB_OK, IDYES or IDNO for MB_YESNO; an icon (MB_ICONERROR, MB_ICONWARNING)
// may be added to either. A null caption writes the text alone.
// On the desktop the box is a window instead (host/dialog.h: ChooseBoxForm), drawn with its
// icon, and the terminal form is used whenever no window can be shown. While a Yes/No box waits
// for its answer, TERM, INT and HUP may end the run (host/held_signals.h: EndingAllowed).
int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, uint32_t type);

// MessageBoxW with the reason for a failure (UTF-8, one line; empty for none). An error box's
// window shows it beneath its text: the desktop shows a failure and its cause in one window,
// where the terminal form leaves the reason to the line after (the process entry writes it).
// Other boxes, the terminal and the test handler show the text alone.
int MessageBoxWithReason(HWND owner, const char16_t* text, const char16_t* caption, uint32_t type,
                         const std::string& reason);

// The terminal box behind MessageBoxW, with the streams given: tests script it through these.
int TerminalMessageBox(FILE* output, FILE* input, const char16_t* text, const char16_t* caption, uint32_t type);

// Test seam: while a handler is set, MessageBoxW calls it instead of the terminal, so a test can
// read the text and choose the answer. Null restores the terminal.
using MessageBoxHandler = int (*)(const char16_t* text, const char16_t* caption, uint32_t type);
void SetMessageBoxHandler(MessageBoxHandler handler);
