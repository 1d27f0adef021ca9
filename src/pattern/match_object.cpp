// Carries out the PatternMatcher's operations over compilePattern and searchText: the group
// strings and their array from the ordinary allocator, the capture array freed to the local heap.
#include "pattern/match_object.h"

#include <algorithm>
#include <new>

#include "platform/local_heap.h"

PatternMatcher* PatternMatcher::init() {
  flags = 0;
  automaton = nullptr;
  captures = nullptr;
  captureCount = 0;
  groupTexts = nullptr;
  return this;
}

// Earlier captures and group strings stay usable.
Automaton* PatternMatcher::compile(const char16_t* pattern) {
  freeAutomaton(automaton);
  automaton = compilePattern(pattern);
  return automaton;
}

// Without an automaton, or on a null text, searchText finds nothing and the object is left
// without captures.
int32_t PatternMatcher::match(const char16_t* text) {
  freeGroups();
  LocalFree(captures);
  captures = nullptr;
  int32_t slotCount = searchText(automaton, text, &captures, flags);
  if (slotCount > 0) {
    // Made before captureCount is set, so that if the allocator throws no slot is readable
    // through a missing array.
    groupTexts = new char16_t*[slotCount]();
    captureCount = slotCount;
  }
  return slotCount;
}

// A slot that the walk left incomplete or reversed (its end before its start, from abandoned
// paths) gives null. Asking again for a slot within one match returns the string made first.
const char16_t* PatternMatcher::group(int32_t n) {
  if (n < 0 || n >= captureCount) return nullptr;
  if (groupTexts[n]) return groupTexts[n];
  const CaptureSpan& span = captures[n];
  if (!span.spanStart || !span.spanEnd || span.spanEnd < span.spanStart) return nullptr;
  size_t length = size_t(span.spanEnd - span.spanStart);
  char16_t* text = new char16_t[length + 1];
  std::copy(span.spanStart, span.spanEnd, text);
  text[length] = 0;
  groupTexts[n] = text;
  return text;
}

// After an empty match the answer is one unit further on, so that a walk through a text never
// stands still; at the end of the text it is null.
const char16_t* PatternMatcher::matchEnd() {
  if (!captures) return nullptr;
  const char16_t* end = captures[0].spanEnd;
  if (end == captures[0].spanStart) ++end;
  return *end == 0 ? nullptr : end;
}

void PatternMatcher::freeGroups() {
  if (groupTexts) {
    for (int32_t n = 0; n < captureCount; ++n) delete[] groupTexts[n];
    delete[] groupTexts;
    groupTexts = nullptr;
  }
  captureCount = 0;
}

void PatternMatcher::release() {
  freeGroups();
  LocalFree(captures);
  captures = nullptr;
  freeAutomaton(automaton);
  automaton = nullptr;
}

void CompileOrThrow(PatternMatcher* matcher, const char16_t* pattern) {
  if (matcher->compile(pattern) == nullptr) throw std::bad_alloc();
}
