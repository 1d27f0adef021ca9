/*
 * Builds walk options for the pattern engine's search and turns one search into a single
 * comparable string. DescribeSearch runs searchTextWith into a bare match object, dumps its
 * captures and adds the end that the object's matchEnd reports.
 */
#include "support/search_outcome.h"

#include "pattern/match_object.h"
#include "support/capture_dump.h"

WalkOptions PlainWalk(int32_t depthLimit) { return WalkOptions{.depthLimit = depthLimit}; }

// Switches the failure memo on. Its byte limit stays the default, so only the step threshold and
// the depth vary between tests.
WalkOptions MemoWalk(double memoStepsPerPair, int32_t depthLimit) {
  return WalkOptions{
      .depthLimit = depthLimit,
      .failureMemo = true,
      .memoStepsPerPair = memoStepsPerPair,
      .memoByteLimit = DefaultWalkOptions.memoByteLimit,
  };
}

std::string DescribeSearch(const Automaton* automaton, const std::u16string& text, uint32_t flags,
                           const WalkOptions& options, WalkCounts* counts) {
  // A match object that holds only the captures, so that its own matchEnd answers and its
  // release frees them.
  PatternMatcher holder;
  holder.init();
  int32_t count = searchTextWith(automaton, text.c_str(), &holder.captures, flags, options, counts);
  // With no match, there are no captures to describe.
  if (count == 0) return "none";
  std::string description = dumpCaptures(holder.captures, count, text.c_str());
  // The end is read before release, because release frees the captures it is derived from.
  const char16_t* end = holder.matchEnd();
  holder.release();
  return description + " end " + (end ? std::to_string(end - text.c_str()) : "null");
}
