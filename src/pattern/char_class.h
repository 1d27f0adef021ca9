// Compiled character classes: the fast form of a class text, made once when an automaton is
// built, so that a character test reads a bit or a few ranges instead of the class text.
//
// matchClass (matcher.h) stays the definition of class membership; compileClass reads the text
// exactly as it does (negation mark, ranges, escapes expanded into classes of their own, single
// units) and gives the same answer for every one of the 65,536 units. An automaton keeps each
// CharClass edge's compiled form right in front of the edge's class text, so the matcher finds it
// from the edge's payload.
#pragma once

#include <cstddef>
#include <cstdint>

struct ClassRange {
  char16_t first;
  char16_t last;
};

struct CompiledClass {
  uint64_t ascii[2];         // membership of the units 0-127, negation applied
  const ClassRange* ranges;  // the member units from 128 on, as sorted disjoint ranges
  uint32_t rangeCount;
};

// Whether the class holds ch: the same answer as matchClass on the text it was compiled from.
inline bool classHolds(const CompiledClass* compiled, char16_t ch) {
  if (ch < 128) return (compiled->ascii[ch >> 6] >> (ch & 63)) & 1;
  for (uint32_t n = 0; n < compiled->rangeCount; ++n) {
    if (ch < compiled->ranges[n].first) return false;
    if (ch <= compiled->ranges[n].last) return true;
  }
  return false;
}

// The most bytes compileClassInto needs for a class text of textLength units: the record, the
// ranges and the zero-terminated copy of the text. A multiple of 8.
size_t compiledClassBytes(size_t textLength);

// Compiles text into place (compiledClassBytes(length of text) bytes, 8-aligned): the record, a
// copy of the text right after it and the ranges behind the copy. Returns the copy, which is what
// a CharClass edge holds as its payload.
char16_t* compileClassInto(const char16_t* text, void* place);

// The compiled form in front of a class text made by compileClassInto.
inline const CompiledClass* compiledClassOf(const char16_t* classText) {
  return reinterpret_cast<const CompiledClass*>(classText) - 1;
}
