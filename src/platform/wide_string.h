// The C library's wide-string routines, for 16-bit code units.
//
// The platform's wide characters are 16 bits; here wchar_t is 32, so these work on char16_t.
// All texts are zero-terminated; lengths and bounds count code units.
#pragma once

#include <cstddef>

size_t wcslen16(const char16_t* text);

// 'A'-'Z' to 'a'-'z', every other unit unchanged: the one case folding of the program (the
// case-blind compare, the pattern engine under IgnoreCase, the typed answer). Inline, for the
// engine's walk.
inline char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Copies source with its terminator into destination, which must be large enough.
char16_t* wcscpy16(char16_t* destination, const char16_t* source);

// Copies at most count units of source; pads with zeros up to count when source is shorter and,
// like wcsncpy, leaves destination unterminated when source has count units or more.
char16_t* wcsncpy16(char16_t* destination, const char16_t* source, size_t count);

// Compares without regard to the case of ASCII letters: <0, 0 or >0.
int wcsicmp16(const char16_t* a, const char16_t* b);

// Appends source to the text in destination, a buffer of destinationSize units, keeping the
// whole within destinationSize units terminator included (what does not fit is dropped).
// Returns destination.
char16_t* wcslcat16(char16_t* destination, const char16_t* source, size_t destinationSize);

// Formatted print into buffer, at most count units terminator included. Conversions: %s (a
// const char16_t* text), %d (an int, with an optional 0 flag and width, as in "%02d") and %%.
// The result is always terminated when count > 0. Returns the number of units written without
// the terminator, or -1 when the output was cut at the bound.
int snwprintf16(char16_t* buffer, size_t count, const char16_t* format, ...);

// The formatted scan "%02d" over the two units at text: reads at most two decimal digits into
// *value. Returns 1 when at least one digit was read, 0 otherwise (*value unchanged).
int ScanTwoDigits(const char16_t* text, int* value);
