// Whether a consuming edge takes a character: the one test of the matcher's walk and of the
// start filter.
#pragma once

#include <cassert>
#include <cstdint>

#include "pattern/automaton.h"
#include "pattern/char_class.h"
#include "pattern/walk_types.h"
#include "platform/wide_string.h"

inline bool isLineBreak(char16_t c) { return c == u'\n' || c == u'\r'; }

// edge is a consuming edge of automaton. The terminating zero is never taken, nor CR or LF when
// the automaton ends in "$". A class edge reads its compiled class; a Char edge compares the unit,
// ASCII letters folded under IgnoreCase.
inline bool edgeTakes(const Automaton* automaton, const Transition* edge, uint32_t flags, char16_t c) {
  assert(edge->epsilon == ConsumingEdge);
  if (c == 0) return false;
  if (automaton->lineEndFlag == 1 && isLineBreak(c)) return false;
  if (edge->kind == NodeKind::CharClass) {
    return classHolds(compiledClassOf(reinterpret_cast<const char16_t*>(edge->payload)), c);
  }
  char16_t edgeChar = char16_t(edge->payload);
  if (flags == IgnoreCase) return FoldAscii(edgeChar) == FoldAscii(c);
  return edgeChar == c;
}
