// What the matcher's walk and its helpers (edge_test.h, failure_memo.h, start_filter.h) share:
// the flag word's one flag, the capture span, and the walk's outcome besides a position and null.
//
// It sits below the matcher and its helpers and includes nothing of the engine, so that the
// helpers depend only downward and the matcher includes them.
#pragma once

#include <cstdint>

// The flag word's one flag: Char edges compare ASCII letters without regard to case. Any other
// flag word compares exactly.
constexpr uint32_t IgnoreCase = 1;

// One capture slot: slot 0 for the whole match, slot n for group n. Positions point into the
// searched text, which is not copied.
struct CaptureSpan {
  const char16_t* spanStart;  // where the group (slot 0: the match) begins, or null
  const char16_t* spanEnd;    // just after its last character, or null
};

// The third outcome of a walk besides a position (the end of a match) and null (no match): the
// depth limit was reached. Encoded as the position -1, which no text holds.
inline const char16_t* const DepthExceeded = reinterpret_cast<const char16_t*>(intptr_t{-1});
