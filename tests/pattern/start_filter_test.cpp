// Tests of the start filter through the searches that use it: that a search that runs long builds
// it and skips the start positions it should, that a short one never builds it, and that a block
// it cannot have changes no result. That it changes no result of any walk is checked against the
// plain walk in matcher_test.cpp.
#include "pattern/start_filter.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "driver/options.h"
#include "input/item_line.h"
#include "pattern/automaton.h"
#include "pattern/matcher.h"
#include "platform/local_heap.h"
#include "support/search_outcome.h"

namespace {

// Blank lines without an option: every line start walks its blanks down to the depth limit. The
// filter, built once the search has run long, skips the rest; with "/c" at the end the start
// positions that are too far from it to reach it within the limit are skipped and the match found
// is the plain walk's.
TEST(StartFilter, SkipsStartsThatCannotMatch) {
  Automaton* automaton = compilePattern(OptionPattern);
  std::u16string blankLines;
  for (int line = 0; line < 20000; ++line) blankLines += u" \n";
  for (const std::u16string& text : {blankLines, blankLines + u"/c"}) {
    WalkCounts counts{};
    EXPECT_EQ(DescribeSearch(automaton, text, IgnoreCase, DefaultWalkOptions, &counts),
              DescribeSearch(automaton, text, IgnoreCase, PlainWalk()));
    EXPECT_TRUE(counts.filterBuilt);
    EXPECT_GT(counts.filteredStarts, 10000);
    // The levels entered before the filter pays for itself: a quarter of its cost, about one level
    // per state and edge for each unit.
    EXPECT_LT(counts.steps, 20 * int64_t(text.size()));
  }
  freeAutomaton(automaton);
}

// A search that ends quickly never builds the filter; one whose blocks for the filter cannot be
// had carries on without it, with the same result and nothing left behind.
TEST(StartFilter, OnlyForLongSearchesAndOptional) {
  Automaton* automaton = compilePattern(ItemLinePattern);
  WalkCounts counts{};
  const std::u16string typical = u"06121430-1600 Meeting@Room3";
  EXPECT_NE(DescribeSearch(automaton, typical, 0, DefaultWalkOptions, &counts), "none");
  EXPECT_FALSE(counts.filterBuilt);
  std::u16string refused;
  for (int line = 0; line < 2000; ++line) refused += u"1-2 s@R 3\n";
  const std::string plain = DescribeSearch(automaton, refused, 0, PlainWalk());
  EXPECT_EQ(DescribeSearch(automaton, refused, 0, DefaultWalkOptions, &counts), plain);
  EXPECT_TRUE(counts.filterBuilt);
  const long outstanding = LocalHeapOutstanding();
  const long before = LocalHeapAllocations();
  DescribeSearch(automaton, refused, 0, DefaultWalkOptions, &counts);
  const long allocations = LocalHeapAllocations() - before;
  bool without = false;
  for (long failing = 3; failing <= allocations; ++failing) {
    LocalHeapFailAt(failing);
    EXPECT_EQ(DescribeSearch(automaton, refused, 0, DefaultWalkOptions, &counts), plain) << "allocation " << failing;
    LocalHeapFailAt(0);
    EXPECT_EQ(LocalHeapOutstanding(), outstanding) << "allocation " << failing;
    without = without || !counts.filterBuilt;
  }
  EXPECT_TRUE(without);
  freeAutomaton(automaton);
}

}  // namespace
