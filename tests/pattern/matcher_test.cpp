// Tests of the backtracking matcher: searchText over compiled patterns (priorities, anchors,
// IgnoreCase, the capture values that abandoned paths leave, the depth limit), matchAt's three
// outcomes at the depth limit, matchClass over class texts, the allocations of one search, the
// walk on a thread with a small stack, and a generated comparison of the explicit-stack walk with
// a plain recursive one.

#include <pthread.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <cstdint>
#include <new>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/options.h"
#include "input/item_line.h"
#include "pattern/automaton.h"
#include "pattern/char_class.h"
#include "pattern/matcher.h"
#include "platform/local_heap.h"
#include "support/capture_dump.h"
#include "support/search_outcome.h"

namespace {

// Compiles pattern, searches text and returns the captures as dumpCaptures shows them, or "none".
std::string search(const char16_t* pattern, const char16_t* text, uint32_t flags) {
  Automaton* automaton = compilePattern(pattern);
  CaptureSpan* captures = nullptr;
  int32_t count = searchText(automaton, text, &captures, flags);
  std::string dump = count > 0 ? dumpCaptures(captures, count, text) : "none";
  LocalFree(captures);
  freeAutomaton(automaton);
  return dump;
}

struct SearchCase {
  const char16_t* pattern;
  const char16_t* text;
  uint32_t flags;
  const char* slots;  // "s,e" per slot from slot 0, offsets into text, "-" for null; or "none"
};

const SearchCase SearchCases[] = {
    // Empty pattern and empty text.
    {u"", u"abc", 0, "0,0"},
    {u"", u"", 0, "none"},
    {u"a*", u"", 0, "none"},
    {u"b", u"abc", 0, "1,2"},

    // The first path in edge order wins, not the longest.
    {u"a*", u"baaa", 0, "0,0"},
    {u"a*", u"aaab", 0, "0,3"},
    {u"a*?b", u"aaab", 0, "0,4"},
    {u"a*?", u"aaa", 0, "0,0"},
    {u"a+", u"baa", 0, "1,3"},
    {u"a+?", u"aaa", 0, "0,1"},
    {u"a?", u"ab", 0, "0,1"},
    {u"a??", u"ab", 0, "0,0"},
    {u"a{2,3}", u"aaaa", 0, "0,3"},
    {u"a{2,3}?", u"aaaa", 0, "0,2"},
    {u"cat|category", u"category", 0, "0,3"},
    {u"x|cat|c", u"category", 0, "0,3"},
    {u"(a|ab)(c|bcd)", u"abcd", 0, "0,4 0,1 1,4"},
    {u"*a", u"a", 0, "0,1"},  // a loop over an absent body matches the empty string
    {u"+a", u"a", 0, "none"},  // the absent first operand of + cuts every path

    // Anchors: only line beginnings are tried; a match ends before a line break or at the end.
    {u"^b", u"a\nb", 0, "2,3"},
    {u"^b", u"ab", 0, "none"},
    {u"^b", u"a\r\n\r\nb", 0, "5,6"},
    {u"^", u"abc", 0, "0,0"},
    {u"^$", u"\nb", 0, "0,0"},      // the first position is tried whatever stands there
    {u"^$", u"a\n\nb", 0, "none"},  // an empty line inside a run of breaks is never tried
    {u"a|^b", u"xa\nb", 0, "3,4"},  // the anchor of one branch restricts the whole pattern
    {u"a^b", u"ab", 0, "none"},
    {u"(^a)", u"a", 0, "none"},
    {u"b$", u"ab\nc", 0, "1,2"},
    {u"a\\s*$", u"a \nb", 0, "0,2"},  // \s holds LF, but no edge takes it under $
    {u"a[^x]*$", u"ab\ncd", 0, "0,2"},
    {u"a[^x]*", u"ab\ncd", 0, "0,5"},
    {u"x$", u"x\r", 0, "0,1"},
    {u"x$", u"xy", 0, "none"},
    {u"(x$)", u"x", 0, "none"},

    // IgnoreCase folds ASCII capitals on Char edges only; any other flag value compares exactly.
    {u"abc", u"xABC", IgnoreCase, "1,4"},
    {u"abc", u"xABC", 0, "none"},
    {u"ABC", u"abc", IgnoreCase, "0,3"},
    {u"Z", u"z", IgnoreCase, "0,1"},
    {u"\\x41", u"a", IgnoreCase, "0,1"},
    {u"@", u"`", IgnoreCase, "none"},
    {u"\\[", u"{", IgnoreCase, "none"},
    {u"\u00E4", u"\u00C4", IgnoreCase, "none"},
    {u"\uFF41", u"\uFF21", IgnoreCase, "none"},
    {u"[a-z]", u"ABc", IgnoreCase, "2,3"},
    {u"a", u"A", 3, "none"},

    // Capture positions are written on every path tried and never undone.
    {u"(a)?ab", u"ab", 0, "0,2 0,1"},
    {u"(a)*b", u"aab", 0, "0,3 2,2"},
    {u"(a|b)*c", u"abc", 0, "0,3 2,2"},
    {u".*?(ab)c|.*", u"ababy", 0, "0,5 5,4"},
    {u"(a)(x)?", u"ab", 0, "0,1 0,1 1,-"},
    {u"(a)|b", u"b", 0, "0,1 0,-"},
    {u"((a)(b))", u"ab", 0, "0,2 0,2 0,1 1,2"},

    // A loop whose body can match the empty string runs every walk into the depth limit, which
    // ends the walk from that position before any later alternative is tried.
    {u"(a*)*", u"b", 0, "none"},
    {u"(a*)*", u"aab", 0, "none"},
    {u"(|a)*x", u"x", 0, "none"},
    {u"(a*)*|b", u"b", 0, "none"},
    {u"b|(a*)*", u"b", 0, "0,1 -,-"},
};

TEST(SearchText, Table) {
  for (const SearchCase& row : SearchCases) {
    EXPECT_EQ(search(row.pattern, row.text, row.flags), row.slots)
        << "search(" << showText(row.pattern) << ", " << showText(row.text) << ", flags "
        << row.flags << ")";
  }
}

// The same rows with the failure memo on from the first level: the stale captures of abandoned
// paths and the walks that run into the depth limit come out as from the plain walk.
TEST(SearchText, TableWithTheMemoFromTheFirstLevel) {
  for (const SearchCase& row : SearchCases) {
    Automaton* automaton = compilePattern(row.pattern);
    EXPECT_EQ(DescribeSearch(automaton, row.text, row.flags, MemoWalk(0)),
              DescribeSearch(automaton, row.text, row.flags, PlainWalk()))
        << "search(" << showText(row.pattern) << ", " << showText(row.text) << ", flags " << row.flags << ")";
    freeAutomaton(automaton);
  }
}

// The deepest level that still runs is MaxMatchDepth. a* reaches the accept state at depth
// 2 + 2 * (number of a), so 5999 a fit and 6000 do not; the search then finds the match that
// starts one unit later.
TEST(SearchText, DepthLimitBoundary) {
  std::u16string fits(5999, u'a');
  EXPECT_EQ(search(u"a*", fits.c_str(), 0), "0,5999");
  std::u16string tooDeep(6000, u'a');
  EXPECT_EQ(search(u"a*", tooDeep.c_str(), 0), "1,6000");
}

TEST(SearchText, NullAutomatonOrTextAllocatesNothing) {
  Automaton* automaton = compilePattern(u"a");
  CaptureSpan sentinel{};
  CaptureSpan* captures = &sentinel;
  long before = LocalHeapAllocations();
  EXPECT_EQ(searchText(nullptr, u"a", &captures, 0), 0);
  EXPECT_EQ(searchText(automaton, nullptr, &captures, 0), 0);
  EXPECT_EQ(LocalHeapAllocations(), before);
  EXPECT_EQ(captures, &sentinel);
  freeAutomaton(automaton);
}

// One search allocates its capture array and its frame block once, however many start positions
// it tries (walks this short never switch the failure memo on); a failed search leaves nothing
// allocated and the out-parameter untouched.
TEST(SearchText, AllocationsOfOneSearch) {
  Automaton* automaton = compilePattern(u"(x)y");
  CaptureSpan sentinel{};

  long outstanding = LocalHeapOutstanding();
  long before = LocalHeapAllocations();
  CaptureSpan* captures = &sentinel;
  EXPECT_EQ(searchText(automaton, u"aaaaaaaaaaxy", &captures, 0), 2);
  EXPECT_EQ(LocalHeapAllocations() - before, 2);
  EXPECT_EQ(LocalHeapOutstanding() - outstanding, 1);  // the capture array, now the caller's
  LocalFree(captures);

  before = LocalHeapAllocations();
  captures = &sentinel;
  EXPECT_EQ(searchText(automaton, u"aaaaaaaaaa", &captures, 0), 0);
  EXPECT_EQ(LocalHeapAllocations() - before, 2);
  EXPECT_EQ(LocalHeapOutstanding(), outstanding);
  EXPECT_EQ(captures, &sentinel);

  // The capture array (first allocation) or the frame block (second) cannot be had: the search
  // throws instead of answering as if the text did not match, and keeps no block.
  for (long failing : {1L, 2L}) {
    LocalHeapFailAt(failing);
    EXPECT_THROW(searchText(automaton, u"xy", &captures, 0), std::bad_alloc) << "allocation " << failing;
    EXPECT_EQ(captures, &sentinel);
    EXPECT_EQ(LocalHeapOutstanding(), outstanding);
  }
  LocalHeapFailAt(0);
  freeAutomaton(automaton);
}

// matchAt on the automaton of the empty pattern, 0 -eps-> 1, and of "$", 0 -eps LineEnd-> 1.
struct MatchAtCase {
  const char16_t* pattern;
  int32_t state;
  int32_t offset;  // start position in the text
  int32_t depth;
  const char* outcome;  // "at N" (a match ending at offset N), "null" or "DepthExceeded"
};

const MatchAtCase MatchAtCases[] = {
    {u"", 1, 0, MaxMatchDepth, "at 0"},  // a call at the limit still runs
    {u"", 1, 0, MaxMatchDepth + 1, "DepthExceeded"},  // one deeper does not, even on accept
    {u"", 0, 0, MaxMatchDepth - 1, "at 0"},
    {u"", 0, 0, MaxMatchDepth, "DepthExceeded"},
    {u"", 0, 2, 0, "at 2"},
    {u"$", 1, 0, 0, "null"},  // text "x\nb\r": x is no line end
    {u"$", 1, 1, 0, "at 1"},
    {u"$", 1, 3, 0, "at 3"},
    {u"$", 1, 4, 0, "at 4"},
    {u"$", 0, 4, 0, "at 4"},
};

TEST(MatchAt, OutcomesAtTheLimitAndLineEnds) {
  const char16_t* text = u"x\nb\r";
  for (const MatchAtCase& row : MatchAtCases) {
    Automaton* automaton = compilePattern(row.pattern);
    MatchContext context{automaton, nullptr, 0};
    const char16_t* result = matchAt(&context, row.state, text + row.offset, row.depth);
    std::string outcome = result == DepthExceeded ? "DepthExceeded"
                          : result              ? "at " + std::to_string(result - text)
                                                : "null";
    EXPECT_EQ(outcome, row.outcome) << "matchAt(" << showText(row.pattern) << ", state " << row.state
                                    << ", offset " << row.offset << ", depth " << row.depth << ")";
    freeAutomaton(automaton);
  }
}

TEST(MatchAt, WithoutCaptureArrayRecordsNothing) {
  Automaton* automaton = compilePattern(u"(a)(b)");
  MatchContext context{automaton, nullptr, 0};
  const char16_t* text = u"ab";
  EXPECT_EQ(matchAt(&context, automaton->startState, text, 0), text + 2);
  freeAutomaton(automaton);
}

struct ClassCase {
  const char16_t* classText;
  char16_t ch;
  int expected;
};

const ClassCase ClassCases[] = {
    {u"^a-z", u'A', 1},
    {u"^a-z", u'm', 0},
    {u"a-", u'a', 1},
    {u"a-", u'-', 1},
    {u"a-", u'b', 0},
    {u"-a", u'-', 1},
    {u"-a", u'a', 1},
    {u"^", u'x', 1},
    {u"^", u'\uFFFF', 1},
    {u"", u'a', 0},
    {u"0-9", u'0', 1},
    {u"0-9", u'9', 1},
    {u"0-9", u'/', 0},
    {u"0-9", u':', 0},
    {u"z-a", u'm', 0},        // a reversed range holds nothing
    {u"a-\uFFFF", u'\uFFFE', 1},  // ranges compare unsigned 16-bit units
    {u"\u3041-\u3093", u'\u3042', 1},
    {u"]a", u']', 1},
    {u"a^", u'^', 1},
    // Escapes kept in class text are expanded into classes of their own, negations included.
    {u"\\d", u'5', 1},
    {u"\\d", u'a', 0},
    {u"\\D", u'a', 1},
    {u"\\D", u'5', 0},
    {u"^\\d", u'5', 0},
    {u"^\\d", u'a', 1},
    {u"^\\D", u'5', 1},
    {u"\\s", u' ', 1},
    {u"\\s", u'\n', 1},
    {u"\\s", u'\u3000', 0},  // the ideographic space is not in \s
    {u"\\S", u' ', 0},
    {u"\\S", u'x', 1},
    {u"\\w", u'_', 1},
    {u"\\w", u'-', 0},
    {u"\\W", u'_', 0},
    {u"\\W", u'-', 1},
    {u"a\\db", u'3', 1},
    {u"a\\db", u'b', 1},
    {u"\\\\", u'\\', 1},
    {u"\\\\", u'a', 0},
    {u"\\t", u'\t', 1},
    {u"\\x41", u'A', 1},
    {u"\\-z", u'_', 1},  // the range test comes first: backslash to z
    {u"\\-z", u'-', 0},
    {u"a\\", u'\\', 1},  // a backslash at the end is itself
    // The any-character class of ".": TAB and U+0020 to U+FFFD.
    {u"\t -\uFFFD", u'\t', 1},
    {u"\t -\uFFFD", u' ', 1},
    {u"\t -\uFFFD", u'\uFFFD', 1},
    {u"\t -\uFFFD", u'\n', 0},
    {u"\t -\uFFFD", u'\r', 0},
    {u"\t -\uFFFD", u'\x1F', 0},
    {u"\t -\uFFFD", u'\uFFFE', 0},
};

TEST(MatchClass, Table) {
  for (const ClassCase& row : ClassCases) {
    EXPECT_EQ(matchClass(row.classText, row.ch), row.expected)
        << "matchClass(" << showText(row.classText) << ", " << showText(std::u16string(1, row.ch))
        << ")";
  }
}

// The walks that reach the depth limit, on a thread whose stack holds a few hundred machine
// frames at most: the walk keeps its levels in the heap.
struct DeepCase {
  const char16_t* pattern;
  std::u16string text;
  const char* slots;
  std::string result;  // filled on the thread
};

void* runDeepCases(void* cases) {
  for (DeepCase& deep : *static_cast<std::vector<DeepCase>*>(cases)) {
    deep.result = search(deep.pattern, deep.text.c_str(), 0);
  }
  return nullptr;
}

std::vector<DeepCase> deepCases() {
  return {
      {u"a*", std::u16string(5999, u'a'), "0,5999", ""},
      {u"^a*b", std::u16string(12000, u'a'), "none", ""},
      {u"^(a*)*", std::u16string(12000, u'a'), "none", ""},
      {u"^(a|b)*c", std::u16string(20000, u'b'), "none", ""},
  };
}

TEST(SearchText, DepthLimitOnSmallStackThread) {
  constexpr size_t SmallStack = 256 * 1024;
  std::vector<DeepCase> cases = deepCases();
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, SmallStack), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, runDeepCases, &cases), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
  for (const DeepCase& deep : cases) {
    EXPECT_EQ(deep.result, deep.slots) << showText(deep.pattern) << " on " << deep.text.size() << " units";
  }
}

// A walk that runs into the limit stops after MaxMatchDepth levels, however long the text.
// Counted in levels, not timed, so that the machine's load cannot fail the test.
TEST(SearchText, DepthLimitIsReachedQuickly) {
  const std::u16string text(100000, u'a');
  for (const char16_t* pattern : {u"^a*b", u"^(a*)*"}) {
    EXPECT_EQ(search(pattern, text.c_str(), 0), "none");
    Automaton* automaton = compilePattern(pattern);
    WalkCounts counts{};
    EXPECT_EQ(DescribeSearch(automaton, text, 0, DefaultWalkOptions, &counts), "none");
    RecordProperty(showText(pattern), std::to_string(counts.steps) + " levels");
    EXPECT_LE(counts.steps, 2 * MaxMatchDepth + 4 * int64_t(text.size())) << showText(pattern);
    freeAutomaton(automaton);
  }
}

// --- The failure memo ------------------------------------------------------------------------
// That it changes no result is checked against the recursive walk below; here, when it is used
// and what happens when its memory runs short.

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
  // matches (SearchText.AllocationsOfOneSearch); the memo's blocks and the larger frame blocks
  // come after them.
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

// --- The start filter --------------------------------------------------------------------------
// That it changes no result is checked against the plain walk below; here, that it is built when
// a search runs long and skips what it should.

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

// --- The recursive formulation of the walk, FOR TESTING ONLY -------------------------------
// One machine-stack level per step, no memo; the explicit-stack walk of matchAt, plain or with
// its failure memo, must agree with it on the outcome and on every capture position.

char16_t foldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

bool isLineBreak(char16_t c) { return c == u'\n' || c == u'\r'; }

const char16_t* recursiveMatchAt(const MatchContext* context, int32_t state, const char16_t* position,
                                 int32_t depth, int32_t depthLimit) {
  const Automaton* automaton = context->automaton;
  if (depth > depthLimit) return DepthExceeded;
  if (state == automaton->acceptState) {
    if (automaton->lineEndFlag == 1 && *position != 0 && !isLineBreak(*position)) return nullptr;
    return position;
  }
  for (const Transition* edge = automaton->transitions[state]; edge; edge = edge->next) {
    const char16_t* result;
    if (edge->epsilon == EpsilonEdge) {
      if (context->captures && edge->kind == NodeKind::GroupOpen) context->captures[edge->payload].spanStart = position;
      if (context->captures && edge->kind == NodeKind::GroupClose) context->captures[edge->payload].spanEnd = position;
      result = recursiveMatchAt(context, edge->target, position, depth + 1, depthLimit);
    } else {
      char16_t c = *position;
      if (c == 0 || (automaton->lineEndFlag == 1 && isLineBreak(c))) continue;
      bool takes;
      if (edge->kind == NodeKind::CharClass) {
        takes = matchClass(reinterpret_cast<const char16_t*>(edge->payload), c) == 1;
      } else if (context->flags == IgnoreCase) {
        takes = foldAscii(char16_t(edge->payload)) == foldAscii(c);
      } else {
        takes = char16_t(edge->payload) == c;
      }
      if (!takes) continue;
      result = recursiveMatchAt(context, edge->target, position + 1, depth + 1, depthLimit);
    }
    if (result) return result;
  }
  return nullptr;
}

std::string describeOutcome(const char16_t* result, const char16_t* text) {
  if (result == DepthExceeded) return "DepthExceeded";
  return result ? "at " + std::to_string(result - text) : "null";
}

// Pieces that patterns are generated from: atoms, classes, groups (empty ones too, whose loops
// run into the depth limit), every quantifier, anchors.
const char16_t* const PatternPieces[] = {
    u"a", u"b", u".", u"[^a]", u"\\s", u"(", u")", u"*", u"*?", u"+", u"+?",
    u"?", u"??", u"|", u"^", u"$", u"{1,2}", u"{2}", u"{,1}", u"()", u"(|a)",
};
const char16_t TextUnits[] = {u'a', u'b', u'A', u'\n'};

// The explicit-stack walks checked against the recursive one: plain, with the failure memo from
// the first level, and with the memo considered after a few levels (the walk then starts over
// with it, or goes on plain where the text puts the switch off).
struct WalkVariant {
  const char* name;
  bool memo;
  double memoStepsPerPair;
};
const WalkVariant AllWalks[] = {{"plain", false, 0}, {"memo at once", true, 0}, {"memo midway", true, 0.02}};
const WalkVariant PlainWalkOnly[] = {{"plain", false, 0}};

// Compares the walks at every start position of text (and at its end), both flags, each depth
// limit: outcome and captures of matchAt (a memo walk that ends in DepthExceeded skips writes
// that no search lets a caller see, so its captures are not compared then), and the whole search.
void expectWalksAgree(const std::u16string& pattern, const std::u16string& text,
                      const std::vector<int32_t>& depthLimits, std::span<const WalkVariant> variants, long* walks) {
  Automaton* automaton = compilePattern(pattern.c_str());
  ASSERT_NE(automaton, nullptr);
  std::vector<CaptureSpan> recursiveSpans(size_t(automaton->slotCount));
  std::vector<CaptureSpan> explicitSpans(size_t(automaton->slotCount));
  auto failure = [&](uint32_t flags, int32_t limit, const char* variant) {
    return "pattern " + showText(pattern) + ", text " + showText(text) + ", flags " + std::to_string(flags) +
           ", depth limit " + std::to_string(limit) + ", " + variant + " walk";
  };
  for (uint32_t flags : {0u, IgnoreCase}) {
    for (int32_t limit : depthLimits) {
      for (size_t start = 0; start <= text.size(); ++start) {
        const char16_t* position = text.c_str() + start;
        std::fill(recursiveSpans.begin(), recursiveSpans.end(), CaptureSpan{});
        MatchContext recursiveContext{automaton, recursiveSpans.data(), flags};
        std::string wanted =
            describeOutcome(recursiveMatchAt(&recursiveContext, automaton->startState, position, 0, limit), text.c_str());
        std::string wantedCaptures = dumpCaptures(recursiveSpans.data(), automaton->slotCount, text.c_str());
        for (const WalkVariant& variant : variants) {
          std::fill(explicitSpans.begin(), explicitSpans.end(), CaptureSpan{});
          MatchContext context{automaton, explicitSpans.data(), flags};
          WalkOptions options = variant.memo ? MemoWalk(variant.memoStepsPerPair, limit) : PlainWalk(limit);
          std::string outcome = describeOutcome(
              matchAtWith(&context, automaton->startState, position, 0, options, nullptr), text.c_str());
          std::string captures = dumpCaptures(explicitSpans.data(), automaton->slotCount, text.c_str());
          if (variant.memo && wanted == "DepthExceeded") captures = wantedCaptures;
          ++*walks;
          if (outcome != wanted || captures != wantedCaptures) {
            ADD_FAILURE() << failure(flags, limit, variant.name) << " from " << start << ": " << outcome << " ["
                          << captures << "], recursive walk " << wanted << " [" << wantedCaptures << "]";
            freeAutomaton(automaton);
            return;
          }
        }
      }
      std::string wanted = DescribeSearch(automaton, text, flags, PlainWalk(limit));
      // The start filter built before the first walk, with the plain walk and with the memo.
      const WalkOptions filtered{.depthLimit = limit, .failureMemo = false, .startFilter = true, .filterAfterSteps = 0};
      const WalkOptions filteredMemo{
          .depthLimit = limit,
          .failureMemo = true,
          .memoStepsPerPair = 0,
          .memoByteLimit = DefaultWalkOptions.memoByteLimit,
          .startFilter = true,
          .filterAfterSteps = 0,
      };
      for (const WalkOptions& options : {filtered, filteredMemo}) {
        std::string found = DescribeSearch(automaton, text, flags, options);
        if (found != wanted) {
          ADD_FAILURE() << failure(flags, limit, options.failureMemo ? "filtered memo" : "filtered plain")
                        << ", whole search: " << found << ", plain walk " << wanted;
          freeAutomaton(automaton);
          return;
        }
      }
      for (const WalkVariant& variant : variants) {
        if (!variant.memo) continue;
        std::string found = DescribeSearch(automaton, text, flags, MemoWalk(variant.memoStepsPerPair, limit));
        if (found != wanted) {
          ADD_FAILURE() << failure(flags, limit, variant.name) << ", whole search: " << found << ", plain walk "
                        << wanted;
          freeAutomaton(automaton);
          return;
        }
      }
    }
  }
  freeAutomaton(automaton);
}

std::vector<std::u16string> allTexts(size_t maxLength) {
  std::vector<std::u16string> texts{u""};
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].size() == maxLength) continue;
    for (char16_t unit : TextUnits) texts.push_back(texts[i] + unit);
  }
  return texts;
}

// Every pattern of one or two pieces against every text of up to three units: the plain walk at
// the real depth limit, and every walk at one small enough to be reached often.
TEST(MatchAt, ExplicitWalksAgreeWithRecursiveWalkOnAllSmallPatterns) {
  std::vector<std::u16string> patterns{u""};
  for (const char16_t* first : PatternPieces) {
    patterns.push_back(first);
    for (const char16_t* second : PatternPieces) patterns.push_back(std::u16string(first) + second);
  }
  long walks = 0;
  for (const std::u16string& pattern : patterns) {
    for (const std::u16string& text : allTexts(3)) {
      expectWalksAgree(pattern, text, {MaxMatchDepth}, PlainWalkOnly, &walks);
      expectWalksAgree(pattern, text, {6}, AllWalks, &walks);
      if (HasFailure()) return;
    }
  }
  RecordProperty("walks", std::to_string(walks));
}

// Random patterns of three to eight pieces against random texts of up to ten units: every walk
// at depth limits small enough to be reached by most walks (and shorter than the text, so that
// the memo's ring of positions wraps round), the plain walk at the real limit and, in every
// eighth round, the memo walks too. The seed is fixed so that a failure repeats.
TEST(MatchAt, ExplicitWalksAgreeWithRecursiveWalkOnRandomPatterns) {
  std::mt19937 random(20240610);
  auto pick = [&random](size_t count) { return size_t(random() % count); };
  constexpr size_t PieceCount = sizeof PatternPieces / sizeof PatternPieces[0];
  long walks = 0;
  for (int round = 0; round < 4000; ++round) {
    std::u16string pattern;
    for (size_t pieces = 3 + pick(6); pieces > 0; --pieces) pattern += PatternPieces[pick(PieceCount)];
    std::u16string text;
    for (size_t units = pick(11); units > 0; --units) text += TextUnits[pick(4)];
    std::span<const WalkVariant> atTheRealLimit = PlainWalkOnly;
    if (round % 8 == 0) atTheRealLimit = AllWalks;
    expectWalksAgree(pattern, text, {MaxMatchDepth}, atTheRealLimit, &walks);
    expectWalksAgree(pattern, text, {4, 9, 17}, AllWalks, &walks);
    if (HasFailure()) return;
  }
  RecordProperty("walks", std::to_string(walks));
}

// --- Compiled classes --------------------------------------------------------------------------
// The walk reads each class edge's compiled form; matchClass stays the definition. They must agree
// on every unit for every class text the tests, the system's two patterns and the fuzz corpus use.

// The pattern part of each input of the pattern fuzzer's corpus (units up to the first 0, at most
// 64 of them, as the fuzz target reads it).
std::vector<std::u16string> fuzzCorpusPatterns() {
  const std::filesystem::path corpus =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "corpus" / "pattern";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::u16string> patterns;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::u16string pattern;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      char16_t unit = char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
      if (unit == 0 || pattern.size() == 64) break;
      pattern += unit;
    }
    patterns.push_back(pattern);
  }
  return patterns;
}

// Patterns of the other pattern tests that hold classes: brackets of every form, ".", the class
// escapes, hexadecimal escapes.
const char16_t* const ClassPatterns[] = {
    u"[abc]", u"[]a]", u"[^]a]", u"[^a]", u"[a^]", u"[a[b-]", u"[a\\]b]", u"[\\d_]", u"[\\D\\S\\W\\s\\w]",
    u"[\\\\]", u"[\\t]", u"[\\x41-\\x5A]", u"[\\xZ]", u"[a\\-z]", u"[\\^a]", u"[\\s\u3000]", u"[a]]",
    u".", u"\\d", u"\\D", u"\\w", u"\\W", u"\\s", u"\\S", u"\\x00", u"\\xZ", u"[-a]", u"[a-]", u"[z-a]",
    u"[\\x5Cd]", u"[\\x5C-z]", u"[^\\x5C]", u"[\\u3041-\\u3093\\uFF10-\\uFF19]", u"[^\\uFFFF]", u"[^]",
    u"(a|[bc])+?x{2,3}\\d*", u"(a|[b-d])*?x{1,2}", u"([a-c]|d)*e",
};

TEST(CompiledClass, AgreesWithMatchClassOnEveryUnit) {
  std::set<std::u16string> texts;
  for (const ClassCase& row : ClassCases) texts.insert(row.classText);
  std::vector<std::u16string> patterns{ItemLinePattern, OptionPattern};
  for (const SearchCase& row : SearchCases) patterns.push_back(row.pattern);
  for (const char16_t* piece : PatternPieces) patterns.push_back(piece);
  for (const char16_t* pattern : ClassPatterns) patterns.push_back(pattern);
  const std::vector<std::u16string> corpus = fuzzCorpusPatterns();
  EXPECT_GT(corpus.size(), 10u);
  patterns.insert(patterns.end(), corpus.begin(), corpus.end());

  // The class texts of automata are checked as the automaton holds them compiled; the others
  // compiled here.
  long edges = 0;
  for (const std::u16string& pattern : patterns) {
    Automaton* automaton = compilePattern(pattern.c_str());
    ASSERT_NE(automaton, nullptr) << showText(pattern);
    for (int32_t state = 0; state < automaton->stateCount; ++state) {
      for (const Transition* edge = automaton->transitions[state]; edge; edge = edge->next) {
        if (edge->kind != NodeKind::CharClass) continue;
        const auto* text = reinterpret_cast<const char16_t*>(edge->payload);
        texts.insert(text);
        ++edges;
        const CompiledClass* compiled = compiledClassOf(text);
        for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
          if (classHolds(compiled, char16_t(unit)) != (matchClass(text, char16_t(unit)) == 1)) {
            ADD_FAILURE() << "class " << showText(text) << " of pattern " << showText(pattern) << ", unit " << unit;
            break;
          }
        }
      }
    }
    freeAutomaton(automaton);
  }
  EXPECT_GT(edges, 50);
  for (const std::u16string& text : texts) {
    std::vector<uint64_t> place(compiledClassBytes(text.size()) / sizeof(uint64_t));
    const char16_t* copy = compileClassInto(text.c_str(), place.data());
    EXPECT_EQ(std::u16string(copy), text);
    const CompiledClass* compiled = compiledClassOf(copy);
    for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
      if (classHolds(compiled, char16_t(unit)) != (matchClass(text.c_str(), char16_t(unit)) == 1)) {
        ADD_FAILURE() << "class " << showText(text) << ", unit " << unit;
        break;
      }
    }
  }
  RecordProperty("class texts", std::to_string(texts.size()));
}

}  // namespace
