// PatternMatcher: the pattern engine's only interface to the rest of the program.
//
// init, optionally flags = IgnoreCase, compile, then match / group / matchEnd, release last.
// The object owns the automaton, the capture array of the last match and the group strings;
// captures point into the caller's text, which must outlive their use.
#pragma once

#include <cstdint>

#include "pattern/matcher.h"

struct PatternMatcher {
  uint32_t flags;           // IgnoreCase or 0; read only by match
  Automaton* automaton;     // owned; null before compile or when compiling failed
  CaptureSpan* captures;    // owned (local heap); spans of the last successful match, or null
  int32_t captureCount;     // slots of the last successful match, else 0
  char16_t** groupTexts;    // owned (ordinary allocator); captureCount entries, or null

  PatternMatcher* init();
  Automaton* compile(const char16_t* pattern);
  int32_t match(const char16_t* text);       // slot count (> 0) on success, 0 otherwise;
                                             // std::bad_alloc when the search cannot get memory
  const char16_t* group(int32_t n);          // copy of slot n owned by the object, or null
  const char16_t* matchEnd();                // where the text continues, or null at its end
  void freeGroups();
  void release();
};
