// PatternMatcher: the pattern engine's only interface to the rest of the program.
//
// init, optionally flags = IgnoreCase, compile, then match / group / matchEnd, release last.
// The object owns the automaton, the capture array of the last match and the group strings;
// captures point into the caller's text, which must outlive their use.
#pragma once

#include <cstdint>

#include "pattern/matcher.h"

struct PatternMatcher {
  uint32_t flags;         // IgnoreCase or 0; read only by match
  Automaton* automaton;   // owned; null before compile or when compiling failed
  CaptureSpan* captures;  // owned (local heap); spans of the last successful match, or null
  int32_t captureCount;   // slots of the last successful match, else 0
  char16_t** groupTexts;  // owned (ordinary allocator); captureCount entries, or null

  PatternMatcher* init();
  Automaton* compile(const char16_t* pattern);
  int32_t match(const char16_t* text);  // slot count (> 0) on success, 0 otherwise;
                                        // std::bad_alloc when the search cannot get memory
  const char16_t* group(int32_t n);     // copy of slot n owned by the object, or null
  const char16_t* matchEnd();           // where the text continues, or null at its end
  void freeGroups();
  void release();
};

// A PatternMatcher owned by one scope: made with init, released on every way out, an exception of
// the string class or the allocator passing through included. release is idempotent, so an
// explicit release before the end of the scope is harmless.
struct ScopedMatcher {
  PatternMatcher matcher;
  ScopedMatcher() { matcher.init(); }
  ~ScopedMatcher() { matcher.release(); }
  ScopedMatcher(const ScopedMatcher&) = delete;
  ScopedMatcher& operator=(const ScopedMatcher&) = delete;
};

// compile for the system's own patterns. Compiling fails only when memory runs out, and a matcher
// without an automaton matches nothing, which its caller would take for a refused line or for a
// line without options. So a failed compile ends the run as any failed allocation does: this
// throws std::bad_alloc.
void CompileOrThrow(PatternMatcher* matcher, const char16_t* pattern);
