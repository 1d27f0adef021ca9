// Tests of PatternMatcher: group texts and matchEnd after a match, the states Empty, Compiled and
// Matched with what each operation leaves, the walk through a text by matchEnd (the option
// reader's loop), and ownership: local-heap blocks come back, group strings are not leaked
// (the sanitizer build checks the ordinary allocator).

#include <new>
#include <string>

#include <gtest/gtest.h>

#include "pattern/match_object.h"
#include "platform/local_heap.h"
#include "support/capture_dump.h"

namespace {

// Every group string of slots -1 to count (one past the last), joined by "|"; a null group shows
// as "null". matchEnd is appended as "end N" or "end null".
std::string dumpGroups(PatternMatcher& matcher, int32_t count, const char16_t* text) {
  std::string dump;
  for (int32_t n = -1; n <= count; ++n) {
    const char16_t* group = matcher.group(n);
    dump += (group ? showText(group) : "null") + "|";
  }
  const char16_t* end = matcher.matchEnd();
  return dump + "end " + (end ? std::to_string(end - text) : "null");
}

struct GroupCase {
  const char16_t* pattern;
  const char16_t* text;
  uint32_t flags;
  int32_t count;       // what match returns
  const char* groups;  // dumpGroups
};

const GroupCase GroupCases[] = {
    {u"(a)(x)?", u"ab", 0, 3, "null|a|a|null|null|end 1"},  // group 2 was opened, never closed
    {u"", u"abc", 0, 1, "null||null|end 1"},                // empty match: matchEnd moves on one
    {u"x*", u"abc", 0, 1, "null||null|end 1"},
    {u"b*", u"abc", 0, 1, "null||null|end 1"},
    {u"c", u"abc", 0, 1, "null|c|null|end null"},  // a match that ends the text
    {u"bc", u"abc", 0, 1, "null|bc|null|end null"},
    {u"b", u"abc", 0, 1, "null|b|null|end 2"},
    {u"()b", u"ab", 0, 2, "null|b||null|end null"},                     // an empty group is an empty string
    {u"(a)*b", u"aab", 0, 2, "null|aab||null|end null"},                // the abandoned pass's empty span
    {u".*?(ab)c|.*", u"ababy", 0, 2, "null|ababy|null|null|end null"},  // end before start
    {u"(a)|b", u"b", 0, 2, "null|b|null|null|end null"},
    {u"A(b)", u"xaBc", IgnoreCase, 2, "null|aB|B|null|end 3"},
    {u"\u65E5(\u672C+)", u"\u65E5\u672C\u672C\u8A9E", 0, 2, "null|\\u65E5\\u672C\\u672C|\\u672C\\u672C|null|end 3"},
    {u"q", u"abc", 0, 0, "null|null|end null"},
};

TEST(PatternMatcher, GroupsAndMatchEnd) {
  for (const GroupCase& row : GroupCases) {
    PatternMatcher matcher;
    matcher.init();
    matcher.flags = row.flags;
    matcher.compile(row.pattern);
    int32_t count = matcher.match(row.text);
    EXPECT_EQ(count, row.count) << showText(row.pattern) << " on " << showText(row.text);
    EXPECT_EQ(dumpGroups(matcher, count, row.text), row.groups)
        << showText(row.pattern) << " on " << showText(row.text);
    matcher.release();
  }
}

// A fixture that checks that every local-heap block of the engine came back.
class MatcherOwnership : public testing::Test {
 protected:
  void SetUp() override { outstanding = LocalHeapOutstanding(); }
  void TearDown() override { EXPECT_EQ(LocalHeapOutstanding(), outstanding); }
  long outstanding = 0;
};

TEST_F(MatcherOwnership, FreshObjectIsEmpty) {
  PatternMatcher matcher;
  EXPECT_EQ(matcher.init(), &matcher);
  EXPECT_EQ(matcher.flags, 0u);
  EXPECT_EQ(matcher.automaton, nullptr);
  EXPECT_EQ(matcher.captures, nullptr);
  EXPECT_EQ(matcher.captureCount, 0);
  EXPECT_EQ(matcher.groupTexts, nullptr);
  EXPECT_EQ(matcher.match(u"abc"), 0);
  EXPECT_EQ(matcher.group(0), nullptr);
  EXPECT_EQ(matcher.matchEnd(), nullptr);
}

TEST_F(MatcherOwnership, ReleaseOfEmptyObjectChangesNothing) {
  PatternMatcher matcher;
  matcher.init();
  matcher.flags = IgnoreCase;
  matcher.release();
  matcher.release();
  EXPECT_EQ(matcher.flags, IgnoreCase);
  EXPECT_EQ(matcher.automaton, nullptr);
  EXPECT_EQ(matcher.captures, nullptr);
  EXPECT_EQ(matcher.captureCount, 0);
  EXPECT_EQ(matcher.groupTexts, nullptr);
}

TEST_F(MatcherOwnership, NullTextDoesNotMatch) {
  PatternMatcher matcher;
  matcher.init();
  matcher.compile(u"");
  EXPECT_EQ(matcher.match(nullptr), 0);
  EXPECT_EQ(matcher.captures, nullptr);
  EXPECT_EQ(matcher.group(0), nullptr);
  matcher.release();
}

// Compiled -> Matched -> Compiled (failed match) -> Matched -> Empty (release) -> Matched again.
TEST_F(MatcherOwnership, StatesAndWhatEachOperationLeaves) {
  PatternMatcher matcher;
  matcher.init();
  Automaton* automaton = matcher.compile(u"(b)(c)?");
  ASSERT_NE(automaton, nullptr);
  EXPECT_EQ(matcher.automaton, automaton);
  EXPECT_EQ(matcher.captures, nullptr);

  const char16_t* text = u"abc";
  ASSERT_EQ(matcher.match(text), 3);
  EXPECT_EQ(matcher.captureCount, 3);
  ASSERT_NE(matcher.groupTexts, nullptr);
  for (int32_t n = 0; n < 3; ++n) EXPECT_EQ(matcher.groupTexts[n], nullptr) << "entry " << n;
  EXPECT_EQ(showText(matcher.group(0)), "bc");
  EXPECT_EQ(showText(matcher.group(2)), "c");
  EXPECT_EQ(matcher.groupTexts[1], nullptr);  // made only when asked for
  EXPECT_EQ(matcher.matchEnd(), nullptr);

  // A failed match frees what the last one left: no dangling captures.
  EXPECT_EQ(matcher.match(u"xyz"), 0);
  EXPECT_EQ(matcher.captures, nullptr);
  EXPECT_EQ(matcher.captureCount, 0);
  EXPECT_EQ(matcher.groupTexts, nullptr);
  EXPECT_EQ(matcher.group(0), nullptr);
  EXPECT_EQ(matcher.matchEnd(), nullptr);
  EXPECT_EQ(matcher.automaton, automaton);

  ASSERT_EQ(matcher.match(u"ab"), 3);
  EXPECT_EQ(showText(matcher.group(1)), "b");
  matcher.release();
  EXPECT_EQ(matcher.automaton, nullptr);
  EXPECT_EQ(matcher.captures, nullptr);
  EXPECT_EQ(matcher.captureCount, 0);
  EXPECT_EQ(matcher.groupTexts, nullptr);
  EXPECT_EQ(matcher.match(u"ab"), 0);

  // A released object is used again from compile.
  matcher.compile(u"b");
  EXPECT_EQ(matcher.match(u"ab"), 1);
  EXPECT_EQ(showText(matcher.group(0)), "b");
  matcher.release();
}

// freeGroups drops the group strings and the count, so group answers null, but the captures stay
// and matchEnd still answers for the match.
TEST_F(MatcherOwnership, FreeGroupsKeepsCaptures) {
  PatternMatcher matcher;
  matcher.init();
  matcher.compile(u"a");
  const char16_t* text = u"xab";
  ASSERT_EQ(matcher.match(text), 1);
  EXPECT_NE(matcher.group(0), nullptr);
  matcher.freeGroups();
  EXPECT_EQ(matcher.groupTexts, nullptr);
  EXPECT_EQ(matcher.captureCount, 0);
  EXPECT_EQ(matcher.group(0), nullptr);
  EXPECT_EQ(matcher.matchEnd(), text + 2);
  matcher.release();
}

// compile in the Matched state keeps the last match readable.
TEST_F(MatcherOwnership, CompileKeepsCapturesOfLastMatch) {
  PatternMatcher matcher;
  matcher.init();
  matcher.compile(u"(b)");
  const char16_t* text = u"abc";
  ASSERT_EQ(matcher.match(text), 2);
  matcher.compile(u"z");
  EXPECT_EQ(showText(matcher.group(1)), "b");
  EXPECT_EQ(matcher.matchEnd(), text + 2);
  EXPECT_EQ(matcher.match(text), 0);
  matcher.release();
}

// The string made by the first request is handed out again, not copied again nor leaked.
TEST_F(MatcherOwnership, SecondGroupRequestReusesTheString) {
  PatternMatcher matcher;
  matcher.init();
  matcher.compile(u"(b+)");
  ASSERT_EQ(matcher.match(u"abbc"), 2);
  const char16_t* first = matcher.group(1);
  const char16_t* second = matcher.group(1);
  EXPECT_EQ(first, second);
  EXPECT_EQ(showText(second), "bb");
  // Group strings made for one match are freed by the next match and by release.
  matcher.group(0);
  ASSERT_EQ(matcher.match(u"b"), 2);
  matcher.group(0);
  matcher.group(1);
  matcher.release();
}

// The option reader's loop: match, read the groups, continue at matchEnd until match gives 0.
TEST_F(MatcherOwnership, WalkThroughOptions) {
  PatternMatcher matcher;
  matcher.init();
  matcher.flags = IgnoreCase;
  matcher.compile(u"^\\s*(/(\\w)(:(\\S+))?)");
  const char16_t* text = u"/t /a:on rest";

  ASSERT_EQ(matcher.match(text), 5);
  EXPECT_EQ(showText(matcher.group(0)), "/t");
  EXPECT_EQ(showText(matcher.group(2)), "t");
  EXPECT_EQ(matcher.group(4), nullptr);
  const char16_t* rest = matcher.matchEnd();
  ASSERT_EQ(rest, text + 2);

  ASSERT_EQ(matcher.match(rest), 5);
  EXPECT_EQ(showText(matcher.group(0)), " /a:on");
  EXPECT_EQ(showText(matcher.group(1)), "/a:on");
  EXPECT_EQ(showText(matcher.group(2)), "a");
  EXPECT_EQ(showText(matcher.group(3)), ":on");
  EXPECT_EQ(showText(matcher.group(4)), "on");
  rest = matcher.matchEnd();
  ASSERT_EQ(rest, text + 8);

  EXPECT_EQ(matcher.match(rest), 0);  // only the beginning of the line is tried
  EXPECT_EQ(matcher.matchEnd(), nullptr);
  matcher.release();
}

// A walk by matchEnd never stands still on an empty match and ends with null at the text's end.
TEST_F(MatcherOwnership, WalkByEmptyMatchesReachesTheEnd) {
  PatternMatcher matcher;
  matcher.init();
  matcher.compile(u"b*");
  const char16_t* text = u"abbc";
  std::string walk;
  for (const char16_t* rest = text; matcher.match(rest) > 0; rest = matcher.matchEnd()) {
    walk += "[" + showText(matcher.group(0)) + "]";
  }
  EXPECT_EQ(walk, "[][bb][]");
  matcher.release();
}

// Whichever local-heap block of a compile or a match is missing, the object answers 0 (compile
// gave no automaton), a match, or std::bad_alloc (the search's own blocks), and release gives
// every block back (TearDown checks).
TEST_F(MatcherOwnership, MissingBlocksLeaveNothingBehind) {
  int failedCompiles = 0;
  int failedSearches = 0;
  for (long failing = 1; failing < 64; ++failing) {
    PatternMatcher matcher;
    matcher.init();
    LocalHeapFailAt(failing);
    Automaton* automaton = matcher.compile(u"^(a|b)*[xy]$");
    int32_t count = 0;
    try {
      count = matcher.match(u"abx");
    } catch (const std::bad_alloc&) {
      ++failedSearches;
      EXPECT_NE(automaton, nullptr) << "allocation " << failing;
    }
    LocalHeapFailAt(0);
    EXPECT_TRUE(count == 0 || count == 2) << "allocation " << failing;
    if (!automaton) {
      ++failedCompiles;
      EXPECT_EQ(count, 0) << "allocation " << failing;
    }
    if (count == 0) {
      EXPECT_EQ(matcher.captures, nullptr);
      EXPECT_EQ(matcher.group(0), nullptr);
    }
    matcher.release();
  }
  EXPECT_GT(failedCompiles, 0);
  EXPECT_EQ(failedSearches, 2);  // the capture array and the frame block
}

}  // namespace
