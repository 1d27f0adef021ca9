// Tests of the failure memo through the searches that use it: when a walk switches it on, and
// that a block it cannot have or a byte limit it must keep changes no result. That it changes no
// outcome and no capture is checked against the recursive walk in matcher_test.cpp.
#include "pattern/failure_memo.h"

#include <cstdint>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "pattern/automaton.h"
#include "pattern/matcher.h"
#include "platform/local_heap.h"
#include "support/search_outcome.h"

namespace {

// Two ways to take each a make the plain walk double with every a. The memo stays off for a walk
// that is short for its text, and cuts a long one down to a few levels per (state, position)
// pair.
TEST(FailureMemo, SwitchesOnOnlyForALongWalk) {
  Automaton* automaton = compilePattern(u"^(a|a)*b");
  WalkCounts counts{};
  const std::u16string matching = u"aab, and the rest of the line";
  EXPECT_EQ(DescribeSearch(automaton, matching, 0, DefaultWalkOptions, &counts),
            DescribeSearch(automaton, matching, 0, PlainWalk()));
  EXPECT_EQ(counts.memoBytes, 0u);

  std::u16string text(40, u'a');  // 2^40 paths for the plain walk
  EXPECT_EQ(DescribeSearch(automaton, text, 0, DefaultWalkOptions, &counts), "none");
  EXPECT_GT(counts.memoBytes, 0u);
  EXPECT_GT(counts.memoHits, 0);
  double pairs = double(automaton->stateCount) * double(text.size() + 1);
  EXPECT_LE(double(counts.steps), (DefaultWalkOptions.memoStepsPerPair + 2) * pairs);
  freeAutomaton(automaton);
}

// TwoLoops tries every split of a line of a between its loops, so the memo sees the pairs of
// the second loop fail again and again and keeps whole records for them: on ten lines that fail
// at their ends, more than one chunk holds. The last line matches.
constexpr char16_t TwoLoops[] = u"^(a*)(a*)b";

std::u16string linesOfA() {
  std::u16string line(400, u'a');
  std::u16string text;
  for (int failing = 0; failing < 10; ++failing) text += line + u"\n";
  return text + line + u"b";
}

// Whichever block of the memo cannot be had, the search gives what the plain walk gives and
// leaves nothing behind: without the memo's first blocks the plain walk goes on, without a
// further chunk the memo forgets its records and goes on. A larger frame block that cannot be had
// makes the search throw, as its first blocks do, and leaves nothing behind either.
TEST(FailureMemo, MissingBlocksChangeNoResult) {
  Automaton* automaton = compilePattern(TwoLoops);
  const std::u16string text = linesOfA();
  const std::string plain = DescribeSearch(automaton, text, 0, PlainWalk());
  const long outstanding = LocalHeapOutstanding();
  const long before = LocalHeapAllocations();
  WalkCounts counts{};
  EXPECT_EQ(DescribeSearch(automaton, text, 0, MemoWalk(0), &counts), plain);
  const long allocations = LocalHeapAllocations() - before;
  const int64_t largerFrameBlocks = counts.frameBlocks - 1;
  EXPECT_GT(largerFrameBlocks, 0);
  EXPECT_EQ(counts.memoResets, 0);
  bool refused = false;
  bool forgot = false;
  long thrown = 0;
  // Allocations 1 and 2 are the capture array and the first frame block, without which nothing
  // matches (SearchText.AllocationsOfOneSearch in matcher_test.cpp); the memo's blocks and the
  // larger frame blocks come after them.
  for (long failing = 3; failing <= allocations; ++failing) {
    LocalHeapFailAt(failing);
    counts = WalkCounts{};
    try {
      EXPECT_EQ(DescribeSearch(automaton, text, 0, MemoWalk(0), &counts), plain) << "allocation " << failing;
    } catch (const std::bad_alloc&) {
      ++thrown;
    }
    LocalHeapFailAt(0);
    EXPECT_EQ(LocalHeapOutstanding(), outstanding) << "allocation " << failing;
    refused = refused || counts.memoBytes == 0;
    forgot = forgot || counts.memoResets > 0;
  }
  EXPECT_EQ(thrown, largerFrameBlocks);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(forgot);
  freeAutomaton(automaton);
}

// Byte limits from a sixteenth of what the memo takes unhindered up to all of it: the memo stays
// within each, forgetting its records when a further chunk would pass it, or stays off when even
// its table would; the result never changes.
TEST(FailureMemo, ByteLimitIsKept) {
  Automaton* automaton = compilePattern(TwoLoops);
  const std::u16string text = linesOfA();
  const std::string plain = DescribeSearch(automaton, text, 0, PlainWalk());
  WalkCounts counts{};
  EXPECT_EQ(DescribeSearch(automaton, text, 0, MemoWalk(0), &counts), plain);
  const size_t unhindered = counts.memoBytes;
  bool refused = false;
  bool forgot = false;
  for (size_t sixteenths = 1; sixteenths <= 16; ++sixteenths) {
    const WalkOptions options{
        .failureMemo = true,
        .memoStepsPerPair = 0,
        .memoByteLimit = unhindered * sixteenths / 16,
        .startFilter = false,
    };
    EXPECT_EQ(DescribeSearch(automaton, text, 0, options, &counts), plain) << "limit " << options.memoByteLimit;
    EXPECT_LE(counts.memoBytes, options.memoByteLimit);
    refused = refused || counts.memoBytes == 0;
    forgot = forgot || counts.memoResets > 0;
  }
  EXPECT_TRUE(refused);
  EXPECT_TRUE(forgot);
  freeAutomaton(automaton);
}

}  // namespace
