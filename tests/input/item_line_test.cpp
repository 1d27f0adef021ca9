// The appointment and task readers over the item line, at the fixed time 2024-06-10 14:25; the
// matcher's failure memo on generated and adversarial item lines.
#include "input/item_line.h"

#include <gtest/gtest.h>

#include <random>

#include "ground/utf8.h"
#include "input/error_text.h"
#include "input/messages.h"
#include "platform/local_heap.h"
#include "support/allocation_sweep.h"
#include "support/capture_dump.h"
#include "support/fixed_clock.h"
#include "support/search_outcome.h"
#include "support/system_time.h"

namespace {

const std::u16string kBadLine = MessageText(BadLineMessage);
const std::u16string kBadDate = MessageText(BadDateMessage);

// Either an accepted item (message empty) or the one message of the refusal.
struct ReaderCase {
  std::u16string line;
  std::string start;
  std::string end;
  int allDay;
  std::u16string subject;
  std::u16string location;
  std::u16string message;
};

// The line, so that the cases are named by what they read, never by their bytes.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << '"' << showText(c.line) << '"'; }

using Reader = int (*)(const char16_t*, ItemInput*, LineNotes*);

void CheckReader(Reader read, const ReaderCase& c) {
  FixedClock clock;
  const long heapBefore = LocalHeapOutstanding();
  SetErrorText(u"stale");
  // The notes are a side channel: with and without them the reading is the same.
  ItemInput item;
  LineNotes notes;
  const int accepted = read(c.line.c_str(), &item, &notes);
  const std::string shown = "line \"" + ToUtf8(c.line) + "\"";
  {
    ItemInput plain;
    const std::u16string message = g_errorText;
    EXPECT_EQ(read(c.line.c_str(), &plain, nullptr), accepted) << shown;
    EXPECT_EQ(ToUtf8(g_errorText), ToUtf8(message)) << shown;
    EXPECT_EQ(SystemTimeText(plain.start), SystemTimeText(item.start)) << shown;
    EXPECT_EQ(SystemTimeText(plain.end), SystemTimeText(item.end)) << shown;
    EXPECT_EQ(ToUtf8(plain.subject), ToUtf8(item.subject)) << shown;
  }
  EXPECT_EQ(LocalHeapOutstanding(), heapBefore) << shown << ": the matcher was not released";
  if (!c.message.empty()) {
    EXPECT_EQ(accepted, 0) << shown;
    EXPECT_EQ(ToUtf8(g_errorText), ToUtf8(c.message)) << shown;
    return;
  }
  ASSERT_EQ(accepted, 1) << shown << " refused with " << ToUtf8(g_errorText);
  EXPECT_EQ(SystemTimeText(item.start), c.start) << shown;
  EXPECT_EQ(SystemTimeText(item.end), c.end) << shown;
  EXPECT_EQ(item.allDay, c.allDay) << shown;
  EXPECT_EQ(ToUtf8(item.subject), ToUtf8(c.subject)) << shown;
  EXPECT_EQ(ToUtf8(item.location), ToUtf8(c.location)) << shown;
}

const ReaderCase kAppointmentCases[] = {
    // line, start, end, allDay, subject, location, message
    {u"Review", "2024-06-10 00:00", "2024-06-10 00:00", 1, u"Review", u"", u""},
    {u"0612 Review@RoomA", "2024-06-12 00:00", "2024-06-12 00:00", 1, u"Review", u"RoomA", u""},
    {u"0612-15 Trip", "2024-06-12 00:00", "2024-06-15 00:00", 1, u"Trip", u"", u""},
    {u"0612-05 Trip", "2024-06-12 00:00", "2024-07-05 00:00", 1, u"Trip", u"", u""},
    {u"0609 Trip", "2025-06-09 00:00", "2025-06-09 00:00", 1, u"Trip", u"", u""},
    {u"20240612-20240611 Trip", "", "", 0, u"", u"", MessageText(EndBeforeStartMessage)},
    {u"061215 Meeting", "2024-06-12 15:00", "2024-06-12 16:00", 0, u"Meeting", u"", u""},
    {u"061215-16 Meeting", "2024-06-12 15:00", "2024-06-12 16:00", 0, u"Meeting", u"", u""},
    {u"06121430-14 Meeting", "2024-06-12 14:30", "2024-06-13 14:00", 0, u"Meeting", u"", u""},
    {u"06122330 Party", "2024-06-12 23:30", "2024-06-13 00:30", 0, u"Party", u"", u""},
    {u"06122330-0100 Party", "2024-06-12 23:30", "2024-06-13 01:00", 0, u"Party", u"", u""},
    {u"061009 Call", "2024-06-10 09:00", "2024-06-10 10:00", 0, u"Call", u"", u""},
    {u"061215-061214 Meeting", "", "", 0, u"", u"", MessageText(EndBeforeStartMessage)},
    {u"0612-061215 Meeting", "", "", 0, u"", u"", MessageText(AllDayEndHasTimeMessage)},
    {u"061215-20240613 Meeting", "", "", 0, u"", u"", MessageText(TimedEndNeedsTimeMessage)},
    {u"-15 Trip", "", "", 0, u"", u"", MessageText(EndWithoutStartMessage)},
    {u"061-15 Trip", "", "", 0, u"", u"", kBadDate},
    {u"0612-151 Trip", "", "", 0, u"", u"", kBadDate},
    {u"-151 Trip", "", "", 0, u"", u"", kBadDate},           // a malformed end wins over a missing start
    {u"0612345678901 Trip", "", "", 0, u"", u"", kBadDate},  // 13 digits
    {u"", "", "", 0, u"", u"", kBadLine},
    {u"Review@Room A", "", "", 0, u"", u"", kBadLine},
    {u"1200 Lunch", "2024-12-00 00:00", "2024-12-00 00:00", 1, u"Lunch", u"", u""},
    {u"06121430-1600 Meeting@Room3", "2024-06-12 14:30", "2024-06-12 16:00", 0, u"Meeting", u"Room3", u""},
    {u"202406121830-202406122000 Dinner", "2024-06-12 18:30", "2024-06-12 20:00", 0, u"Dinner", u"", u""},
    {u"2024061218-19 Dinner", "2024-06-12 18:00", "2024-06-12 19:00", 0, u"Dinner", u"", u""},
    {u"061215-061215 Zero", "2024-06-12 15:00", "2024-06-12 15:00", 0, u"Zero", u"", u""},  // equal end accepted
    {u"063023 Late", "2024-06-30 23:00", "2024-07-01 00:00", 0, u"Late", u"", u""},
    // Whitespace: a line of blanks is today, all day, empty subject.
    {u"   ", "2024-06-10 00:00", "2024-06-10 00:00", 1, u"", u"", u""},
    // Full-width digits and dashes, the prolonged sound mark as a dash, the full-width at-sign.
    {u"２０２４０６１２－１５ Trip", "2024-06-12 00:00", "2024-06-15 00:00", 1, u"Trip", u"", u""},
    {u"２０２４０６１２ー１５ Trip", "2024-06-12 00:00", "2024-06-15 00:00", 1, u"Trip", u"", u""},
    {u"０6１2 Review＠RoomA", "2024-06-12 00:00", "2024-06-12 00:00", 1, u"Review", u"RoomA", u""},
    {u"\u3000 0612\u3000Review", "2024-06-12 00:00", "2024-06-12 00:00", 1, u"Review", u"", u""},
    // A blank before the dash makes the dash part of the subject.
    {u"0612 -15 Trip", "2024-06-12 00:00", "2024-06-12 00:00", 1, u"-15 Trip", u"", u""},
    // Trailing blanks belong to the subject without an at-sign; with one, blanks before it
    // belong to the subject and those after the location are dropped.
    {u"  Review  ", "2024-06-10 00:00", "2024-06-10 00:00", 1, u"Review  ", u"", u""},
    {u"Review @RoomA  ", "2024-06-10 00:00", "2024-06-10 00:00", 1, u"Review ", u"RoomA", u""},
    {u"A@B@C", "2024-06-10 00:00", "2024-06-10 00:00", 1, u"A", u"B@C", u""},
    {u"Review@", "2024-06-10 00:00", "2024-06-10 00:00", 1, u"Review", u"", u""},
    // Only the first line is used; a later line is tried only when the first does not match.
    {u"0612 Review\r\n0613 Other", "2024-06-12 00:00", "2024-06-12 00:00", 1, u"Review", u"", u""},
    {u"Review@Room A\n0613 Other", "2024-06-13 00:00", "2024-06-13 00:00", 1, u"Other", u"", u""},
    // A carriage return alone breaks the line as a line feed does.
    {u"0612 Review\r0613 Other", "2024-06-12 00:00", "2024-06-12 00:00", 1, u"Review", u"", u""},
    {u"Review@Room A\r0613 Other", "2024-06-13 00:00", "2024-06-13 00:00", 1, u"Other", u"", u""},
    // Dates need no blank before the subject; digits elsewhere are subject text.
    {u"0612Review", "2024-06-12 00:00", "2024-06-12 00:00", 1, u"Review", u"", u""},
    {u"Review 0612", "2024-06-10 00:00", "2024-06-10 00:00", 1, u"Review 0612", u"", u""},
};

class AppointmentTest : public ::testing::TestWithParam<ReaderCase> {};
TEST_P(AppointmentTest, Reads) { CheckReader(&ReadAppointmentInput, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Table, AppointmentTest, ::testing::ValuesIn(kAppointmentCases));

const ReaderCase kTaskCases[] = {
    {u"Report", "0000-00-00 00:00", "0000-00-00 00:00", 1, u"Report", u"", u""},
    {u"0615 Report", "0000-00-00 00:00", "2024-06-15 00:00", 1, u"Report", u"", u""},
    {u"15 Report", "0000-00-00 00:00", "2024-06-15 00:00", 1, u"Report", u"", u""},
    {u"-0615 Report", "0000-00-00 00:00", "2024-06-15 00:00", 1, u"Report", u"", u""},
    {u"0609 Report", "0000-00-00 00:00", "2025-06-09 00:00", 1, u"Report", u"", u""},
    {u"10-15 Report", "2024-06-10 00:00", "2024-06-15 00:00", 1, u"Report", u"", u""},
    {u"15-10 Report", "2024-06-15 00:00", "2024-07-10 00:00", 1, u"Report", u"", u""},
    {u"0615-0610 Report", "2024-06-15 00:00", "2025-06-10 00:00", 1, u"Report", u"", u""},
    {u"0612-0612 Report", "2024-06-12 00:00", "2024-06-12 00:00", 1, u"Report", u"", u""},
    {u"20240615-20240610 Report", "", "", 0, u"", u"", MessageText(DueBeforeStartMessage)},
    {u"20240615 Report@Office", "0000-00-00 00:00", "2024-06-15 00:00", 1, u"Report@Office", u"", u""},
    {u"061215 Report", "", "", 0, u"", u"", MessageText(TaskHasTimeMessage)},
    {u"0612-061215 Report", "", "", 0, u"", u"", MessageText(TaskHasTimeMessage)},
    {u"061215-1 Report", "", "", 0, u"", u"", MessageText(TaskHasTimeMessage)},
    {u"061-15 Report", "", "", 0, u"", u"", kBadDate},
    {u"0612-151 Report", "", "", 0, u"", u"", kBadDate},
    {u"", "", "", 0, u"", u"", kBadLine},
    {u"１５ Report＠Home", "0000-00-00 00:00", "2024-06-15 00:00", 1, u"Report＠Home", u"", u""},
    {u"20241231-0101 Year end", "2024-12-31 00:00", "2025-01-01 00:00", 1, u"Year end", u"", u""},
};

class TaskTest : public ::testing::TestWithParam<ReaderCase> {};
TEST_P(TaskTest, Reads) { CheckReader(&ReadTaskInput, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Table, TaskTest, ::testing::ValuesIn(kTaskCases));

TEST(ItemLine, NullLineIsRefusedByBothReaders) {
  FixedClock clock;
  for (Reader read : {&ReadAppointmentInput, &ReadTaskInput}) {
    ItemInput item;
    SetErrorText(u"");
    EXPECT_EQ(read(nullptr, &item, nullptr), 0);
    EXPECT_EQ(ToUtf8(g_errorText), ToUtf8(kBadLine));
  }
}

// Refused quickly: in a bounded number of walk levels, counted rather than timed, so that the
// test does not depend on the machine's speed or load.
TEST(ItemLine, LineBeyondTheDepthLimitIsRefusedQuickly) {
  FixedClock clock;
  // Each subject unit costs the walk a few levels, so this line cannot reach the accept state
  // within the depth limit.
  const std::u16string line = u"0612 " + std::u16string(20000, u'x');
  ItemInput item;
  EXPECT_EQ(ReadAppointmentInput(line.c_str(), &item, nullptr), 0);
  EXPECT_EQ(ToUtf8(g_errorText), ToUtf8(kBadLine));

  Automaton* automaton = compilePattern(ItemLinePattern);
  ASSERT_NE(automaton, nullptr);
  WalkCounts counts{};
  EXPECT_EQ(DescribeSearch(automaton, line, 0, DefaultWalkOptions, &counts), "none");
  const double pairs = double(automaton->stateCount) * double(line.size() + 1);
  EXPECT_LE(double(counts.steps), (DefaultWalkOptions.memoStepsPerPair + 2) * pairs);
  RecordProperty("levels", std::to_string(counts.steps));
  freeAutomaton(automaton);
}

// Fails each allocation of a reader's run in turn, from the local heap and from the ordinary
// allocator: the reader refuses the line or lets std::bad_alloc through, never accepts a wrong
// item, and leaves no block of the local heap behind (the sanitizer build checks the rest).
TEST(ItemLine, AllocationFailureSweep) {
  FixedClock clock;
  const struct {
    Reader read;
    std::u16string line;
    std::u16string subject;
  } runs[] = {
      {&ReadAppointmentInput, u"06121430-1600 Meeting@Room3", u"Meeting"},
      {&ReadTaskInput, u"0612-0615 Report@Office", u"Report@Office"},
  };
  for (const auto& run : runs) {
    ItemInput item;
    SweepAllocationFailures(
        ToUtf8(run.line),
        [&] {
          item = ItemInput{};
          return run.read(run.line.c_str(), &item, nullptr);
        },
        [&](int accepted, const std::string& where) {
          if (accepted == 1) {
            EXPECT_EQ(ToUtf8(item.subject), ToUtf8(run.subject)) << where;
          } else if (accepted == 0) {
            EXPECT_EQ(ToUtf8(g_errorText), ToUtf8(kBadLine)) << where;
          }
        });
  }
}

// --- The item line under the matcher's failure memo ----------------------------------------

// Pieces that item lines are generated from: digit runs of both widths, the three dashes, blanks
// of both widths, both at-signs, words, full-width forms, line breaks.
const char16_t* const kLinePieces[] = {
    u"0612",
    u"1430",
    u"7",
    u"\uFF10\uFF16\uFF11\uFF12",
    u"\uFF19",
    u"-",
    u"\u30FC",
    u"\uFF0D",
    u" ",
    u"  ",
    u"\u3000",
    u"\t",
    u"@",
    u"\uFF20",
    u"Room",
    u"x",
    u"\u4F1A\u8B70",
    u"\uFF21",
    u"\n",
    u"\r\n",
};

// Generated lines searched with the plain walk and with the memoised ones (memo from the first
// level, memo switched on midway, the default), at the real depth limit and at limits that the
// lines reach: the same slot count, every capture field and matchEnd.
TEST(ItemLine, MemoisedWalksAgreeWithThePlainWalkOnGeneratedLines) {
  Automaton* automaton = compilePattern(ItemLinePattern);
  ASSERT_NE(automaton, nullptr);
  std::mt19937 random(20240612);
  auto pick = [&random](size_t count) { return size_t(random() % count); };
  constexpr size_t PieceCount = sizeof kLinePieces / sizeof kLinePieces[0];
  long matched = 0;
  for (int round = 0; round < 3000; ++round) {
    std::u16string line;
    for (size_t pieces = pick(9); pieces > 0; --pieces) line += kLinePieces[pick(PieceCount)];
    for (int32_t limit : {MaxMatchDepth, 24, 48}) {
      const std::string plain = DescribeSearch(automaton, line, 0, PlainWalk(limit));
      matched += plain != "none";
      const WalkOptions byDefault{
          .depthLimit = limit,
          .failureMemo = DefaultWalkOptions.failureMemo,
          .memoStepsPerPair = DefaultWalkOptions.memoStepsPerPair,
          .memoByteLimit = DefaultWalkOptions.memoByteLimit,
          .startFilter = DefaultWalkOptions.startFilter,
          .filterAfterSteps = DefaultWalkOptions.filterAfterSteps,
      };
      for (const WalkOptions& options : {MemoWalk(0, limit), MemoWalk(0.05, limit), byDefault}) {
        ASSERT_EQ(DescribeSearch(automaton, line, 0, options), plain)
            << "line \"" << showText(line) << "\", depth limit " << limit << ", memo after " << options.memoStepsPerPair
            << " levels per pair";
      }
    }
  }
  RecordProperty("matched", std::to_string(matched));
  freeAutomaton(automaton);
}

// Lines that the plain walk is slow to refuse: its work grows with the fourth power of leading
// blanks and the square of digit runs (about 290 million levels for 200 blanks before "@x y",
// hours for the last line). With the memo each is refused after a few levels per (state,
// position) pair. The long ones are the hardest of their kind that stay within the depth limit.
// "Quickly" is counted in levels, not timed, so that the machine's load cannot fail the test.
TEST(ItemLine, AdversarialLinesAreRefusedQuickly) {
  const struct {
    const char* name;
    std::u16string line;
  } lines[] = {
      {"blanks, then @x y", std::u16string(200, u' ') + u"@x y"},
      {"full-width blanks, then @x y", std::u16string(200, u'\u3000') + u"@x y"},
      {"a long digit run", std::u16string(2000, u'1') + u" x@R y"},
      {"digits, a dash and digits", std::u16string(1990, u'1') + u"-" + std::u16string(1990, u'2') + u" s@Room 3"},
      {"digits, then a location with a blank",
       std::u16string(2992, u'1') + u" s@" + std::u16string(2992, u'R') + u" 3"},
      {"blanks, digits, a dash and digits",
       std::u16string(1992, u' ') + std::u16string(1992, u'1') + u"-" + std::u16string(1992, u'2') + u" s@Room 3"},
  };
  FixedClock clock;
  Automaton* automaton = compilePattern(ItemLinePattern);
  ASSERT_NE(automaton, nullptr);
  for (const auto& adversarial : lines) {
    ItemInput item;
    EXPECT_EQ(ReadAppointmentInput(adversarial.line.c_str(), &item, nullptr), 0) << adversarial.name;
    EXPECT_EQ(ToUtf8(g_errorText), ToUtf8(kBadLine)) << adversarial.name;

    WalkCounts counts{};
    EXPECT_EQ(DescribeSearch(automaton, adversarial.line, 0, DefaultWalkOptions, &counts), "none");
    const double pairs = double(automaton->stateCount) * double(adversarial.line.size() + 1);
    EXPECT_GT(counts.memoHits, 0) << adversarial.name;
    EXPECT_LE(double(counts.steps), (DefaultWalkOptions.memoStepsPerPair + 2) * pairs) << adversarial.name;
    RecordProperty(adversarial.name, std::to_string(counts.steps) + " levels");
  }
  freeAutomaton(automaton);
}

}  // namespace
