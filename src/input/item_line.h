// The item line: its pattern, the matching step, and the two readers built on it.
//
// A line is: optional blanks, optional start digits, optionally a dash and end digits, optional
// blanks, the subject, optionally an at-sign and a location without blanks, optional blanks.
// Digits, blanks, dashes and at-signs may be full-width. Each reader fills an ItemInput and
// returns 1, or leaves exactly one message in g_errorText and returns 0.
#pragma once

#include <cstdint>

#include "input/cautions.h"
#include "input/item_input.h"
#include "pattern/match_object.h"

extern const char16_t ItemLinePattern[];

// Capture groups of ItemLinePattern, numbered by their opening parenthesis.
enum ItemLineGroup : int32_t {
  StartDigitsGroup = 1,  // start digits, optional
  DashGroup = 2,         // a dash followed directly by the end digits, optional
  EndDigitsGroup = 3,    // end (or due) digits
  SubjectTextGroup = 4,  // the whole subject text, at-sign and location included
  SubjectGroup = 5,      // everything up to the first at-sign
  AtLocationGroup = 6,   // at-sign and location, optional
  LocationGroup = 7,     // the location: no blanks
};

// The readers' first step: matches line and, on a match, takes the subject from subjectGroup
// (SubjectGroup or SubjectTextGroup) into item, created empty by the caller. matcher: made with
// init by the caller, who reads the other groups and releases it. Returns 1 on a match; 0 with
// BadLineMessage in g_errorText otherwise (a null line included), and the refusal's hint in
// notes when notes is not null. Throws std::bad_alloc when the pattern cannot be compiled
// (CompileOrThrow).
int MatchItemLine(const char16_t* line, ItemLineGroup subjectGroup, PatternMatcher* matcher, ItemInput* item,
                  LineNotes* notes = nullptr);

// line may be null. item: created empty by the caller. For both readers the checks run in a fixed
// order and the first refusal wins. notes, when not null, receives what the reader noticed
// (cautions.h): the cautions of an accepted line, the hint of a refused one; what it reads and
// returns is the same with and without.
//
// An appointment's start is completed from the current local time (its minute cleared), its end
// from the start. One or two start pairs always mean a day or a month and day (the flag enters as
// 1); a time of day alone is an end form.
int ReadAppointmentInput(const char16_t* line, ItemInput* item, LineNotes* notes);

// A task has dates only. A single date is the due date; a start date is optional; a task without
// any date is valid (all-zero records mark a missing date). The subject is the whole subject
// text, an at-sign included.
int ReadTaskInput(const char16_t* line, ItemInput* item, LineNotes* notes);
