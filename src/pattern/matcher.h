// Backtracking matcher: searches a wide text with a compiled automaton.
//
// searchText tries start positions left to right and stops at the first where matchAt finds a
// path to the accept state in edge order. Capture positions are written on every path tried and
// never undone. The walk stops at MaxMatchDepth nested steps. A walk that runs long switches on a
// memo of the (state, position) pairs that failed (failure_memo.h), and a search that runs long
// skips the start positions from which no match is possible within the limit (start_filter.h);
// neither changes an outcome or a capture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pattern/automaton.h"
#include "pattern/walk_types.h"

// The deepest step of the walk that still runs; deeper, the start position counts as failed.
constexpr int32_t MaxMatchDepth = 12000;

struct MatchContext {
  const Automaton* automaton;
  CaptureSpan* captures;  // where group edges record positions; null records nothing
  uint32_t flags;         // IgnoreCase or 0
};

// The walk from state (one of the automaton's) at position (in a zero-terminated text) and depth:
// a position (the end of a match), null (no match) or DepthExceeded. After DepthExceeded the
// capture positions that the walk wrote are not specified; a search clears them before it tries
// its next start position.
const char16_t* matchAt(const MatchContext* context, int32_t state, const char16_t* position, int32_t depth);
// 1 when ch belongs to the class that classText (zero-terminated, as the tokenizer makes it)
// describes, else 0.
int matchClass(const char16_t* classText, char16_t ch);

// On a match stores the capture array (local heap, the caller frees it) in *captures and returns
// slotCount; otherwise returns 0 and leaves *captures untouched. Throws std::bad_alloc, leaving
// nothing allocated, when the local heap cannot give the search its blocks.
int32_t searchText(const Automaton* automaton, const char16_t* text, CaptureSpan** captures, uint32_t flags);

// How a walk is run. searchText and matchAt use DefaultWalkOptions; tests and measurements pass
// others to force the plain walk, to reach the depth limit in small cases and to switch the
// failure memo on at the first step. Built with designated initializers; a field left out is as
// in the plain walk to MaxMatchDepth, the memo and the filter off.
struct WalkOptions {
  int32_t depthLimit = MaxMatchDepth;  // the deepest level that still runs
  bool failureMemo = false;            // false: the plain walk throughout
  double memoStepsPerPair = 0;         // the memo switches on once the walk from one start
                                       // position has entered more than this many levels per
                                       // (state, position) pair it can reach; 0: at the first level
  size_t memoByteLimit = 0;            // local-heap bytes the memo may hold at most; see
                                       // failure_memo.h
  bool startFilter = false;            // searches only: false never skips a start position
  int64_t filterAfterSteps = 0;        // the filter is built once the search has entered this
                                       // many levels and at least a quarter of the filter's own
                                       // cost; 0: before the first walk
};

// A quarter level per pair: accepted item lines and options take 0.04 to 0.18 (the most on the
// shortest texts), while the memoised walk itself takes well under one; so typical texts never
// switch the memo on, and a runaway walk switches it on early. 16 MiB: the memo for the item line
// pattern needs at most about 0.5 MiB of table and 8 MiB of records, however long the text.
// The filter: 2048 levels are a few microseconds, more than any accepted item line or option
// takes, while its pass costs about one level per state and edge for each unit of the text.
constexpr WalkOptions DefaultWalkOptions{
    .depthLimit = MaxMatchDepth,
    .failureMemo = true,
    .memoStepsPerPair = 0.25,
    .memoByteLimit = size_t{16} << 20,
    .startFilter = true,
    .filterAfterSteps = 2048,
};

// What one search or walk did, for tests and measurements.
struct WalkCounts {
  int64_t steps;           // levels entered, memo hits and calls at the accept state included
  int64_t memoHits;        // levels answered from the memo: no match, or DepthExceeded
  int64_t memoRecords;     // failed pairs recorded whole, with their captures (a pair's first
                           // failure keeps only its height)
  int64_t memoResets;      // times the memo forgot all its records to stay within its byte limit
  size_t memoBytes;        // local-heap bytes the memo held at its largest; 0 when it never switched on
  int64_t frameBlocks;     // frame blocks the walk took: the first and each larger one
  int64_t filteredStarts;  // start positions the start filter skipped, or ended a walk at
  bool filterBuilt;        // whether the search built the start filter
};

// searchText and matchAt with chosen options; counts, when not null, receives what the walk did.
int32_t searchTextWith(const Automaton* automaton, const char16_t* text, CaptureSpan** captures, uint32_t flags,
                       const WalkOptions& options, WalkCounts* counts);
const char16_t* matchAtWith(const MatchContext* context, int32_t state, const char16_t* position, int32_t depth,
                            const WalkOptions& options, WalkCounts* counts);
