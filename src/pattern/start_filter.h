// The start filter: which start positions of a text can begin a match within the depth limit at
// all, found in one backward pass over the text.
//
// For every position and state it computes the fewest levels a path from that state needs to
// reach the accept state on the text from that position (epsilon and consuming edges one level
// each, the accept state's line-end test included). The walk from a start position can only
// return a match along such a path, at a depth no greater than the limit; so where the fewest
// levels from the start state pass the limit, the walk ends in no match or DepthExceeded, which a
// search treats alike, and it need not run. The filter changes no outcome: it is consulted only
// by searchText, which clears the captures before each start position.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "pattern/automaton.h"

struct StartFilter {
  const char16_t* from;  // the first position covered
  size_t length;         // positions covered: from up to its terminating zero, which is included
  uint64_t* mayMatch;    // one bit per position covered (local heap), or null when not built
};

// The filter over text from from to its terminating zero (length units before it), for walks at
// depth 0 with depthLimit and flags. False, with nothing held, when its blocks cannot be had.
bool buildStartFilter(StartFilter* filter, const Automaton* automaton, uint32_t flags, const char16_t* from,
                      size_t length, int32_t depthLimit);
void freeStartFilter(StartFilter* filter);

// Whether a walk from position, covered by the built filter, may find a match.
inline bool startMayMatch(const StartFilter* filter, const char16_t* position) {
  assert(filter->mayMatch != nullptr && position >= filter->from);
  size_t index = size_t(position - filter->from);
  assert(index < filter->length);
  return (filter->mayMatch[index >> 6] >> (index & 63)) & 1;
}

// The work of building the filter over length units, in the units of the walk's levels.
int64_t startFilterCost(const Automaton* automaton, size_t length);
