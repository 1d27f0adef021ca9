// Tests of the backtracking matcher: searchText over compiled patterns (priorities, anchors,
// IgnoreCase, the capture values that abandoned paths leave, the depth limit), matchAt's three
// outcomes at the depth limit, matchClass over class texts, the allocations of one search, the
// walk on a thread with a small stack, and a generated comparison of the explicit-stack walk with
// a plain recursive one, with the failure memo and the start filter on and off. Their rows that
// char_class_test.cpp reads too are in matcher_rows.h.
#include "pattern/matcher.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "matcher_rows.h"
#include "pattern/automaton.h"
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

// The rows of SearchCases (matcher_rows.h).
TEST(SearchText, Table) {
  for (const SearchCase& row : SearchCases) {
    EXPECT_EQ(search(row.pattern, row.text, row.flags), row.slots)
        << "search(" << showText(row.pattern) << ", " << showText(row.text) << ", flags " << row.flags << ")";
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
    {u"", 1, 0, MaxMatchDepth, "at 0"},               // a call at the limit still runs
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
                          : result                ? "at " + std::to_string(result - text)
                                                  : "null";
    EXPECT_EQ(outcome, row.outcome) << "matchAt(" << showText(row.pattern) << ", state " << row.state << ", offset "
                                    << row.offset << ", depth " << row.depth << ")";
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

// The rows of ClassCases (matcher_rows.h).
TEST(MatchClass, Table) {
  for (const ClassCase& row : ClassCases) {
    EXPECT_EQ(matchClass(row.classText, row.ch), row.expected)
        << "matchClass(" << showText(row.classText) << ", " << showText(std::u16string(1, row.ch)) << ")";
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

// --- The recursive formulation of the walk, FOR TESTING ONLY -------------------------------
// One machine-stack level per step, no memo; the explicit-stack walk of matchAt, plain or with
// its failure memo, must agree with it on the outcome and on every capture position.

char16_t foldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

bool isLineBreak(char16_t c) { return c == u'\n' || c == u'\r'; }

const char16_t* recursiveMatchAt(const MatchContext* context, int32_t state, const char16_t* position, int32_t depth,
                                 int32_t depthLimit) {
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

// Patterns are generated from PatternPieces (matcher_rows.h), texts from these units.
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
        std::string wanted = describeOutcome(
            recursiveMatchAt(&recursiveContext, automaton->startState, position, 0, limit), text.c_str());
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

}  // namespace
