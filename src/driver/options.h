// The run settings and the option reader.
//
// ReadOptions is the only writer of the run settings: it sets their defaults, reads the leading
// options ("/c", "/t", "/a:on", "/a:off"; other letters skipped) off the command line and moves
// the caller's pointer past them. Letters and values compare without regard to case; reading
// stops at the first text that is not an option, and a later option overrides an earlier one.
// What it skips or ignores it notes as a caution (input/cautions.h) when given notes.
#pragma once

#include "input/cautions.h"
#include "input/run_settings.h"

// Optional blanks, a slash, one word character (group 2), optionally ":" and a value (group 4).
extern const char16_t OptionPattern[];

// *commandLine on return: just after the last option read (inside the same text), unchanged when
// no option was read, or null when the options reached the end of the text. notes, when not
// null, receives a caution for each option of no known letter and each "/a" that was neither
// on nor off.
void ReadOptions(const char16_t** commandLine, LineNotes* notes = nullptr);
