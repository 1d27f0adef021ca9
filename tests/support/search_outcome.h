// One whole search with chosen walk options, in printable form, so that walks run differently
// (plain, with the failure memo, at a small depth limit) can be compared on what callers see.
#pragma once

#include <cstdint>
#include <string>

#include "pattern/matcher.h"

// The plain walk throughout, at depthLimit; every start position walked.
WalkOptions PlainWalk(int32_t depthLimit = MaxMatchDepth);
// The failure memo switched on after memoStepsPerPair levels per pair (0: at the first level),
// at depthLimit; every start position walked.
WalkOptions MemoWalk(double memoStepsPerPair, int32_t depthLimit = MaxMatchDepth);

// searchTextWith on text: "none", or the captures as dumpCaptures shows them followed by
// " end N" (or " end null"), where N is what the match object's matchEnd gives for them.
// counts, when not null, receives what the walk did.
std::string DescribeSearch(const Automaton* automaton, const std::u16string& text, uint32_t flags,
                           const WalkOptions& options, WalkCounts* counts = nullptr);
