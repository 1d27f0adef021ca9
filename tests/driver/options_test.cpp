// ReadOptions: the run settings it leaves and where it leaves the caller's pointer.
#include "driver/options.h"

#include <gtest/gtest.h>

#include "ground/utf8.h"
#include "input/error_text.h"
#include "input/item_line.h"
#include "platform/local_heap.h"
#include "support/allocation_sweep.h"
#include "support/capture_dump.h"
#include "support/fixed_clock.h"

namespace {

constexpr long Null = -1;  // the pointer was set to null

struct OptionCase {
  std::u16string line;
  ItemKind kind;
  int confirm;
  int reminder;
  long offset;  // where the pointer was left, in units from the start of the line, or Null
};

// The line, so that the cases are named by what they read, never by their bytes.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << '"' << showText(c.line) << '"'; }

const OptionCase kOptionCases[] = {
    {u"", Appointment, 0, 0, 0},
    {u"Review", Appointment, 0, 0, 0},
    {u"/c", Appointment, 1, 0, Null},
    {u"/c   ", Appointment, 1, 0, 2},
    {u"/t x", Task, 0, 0, 2},
    {u"/c/t", Task, 1, 0, Null},
    {u"/c /t /a:on rest", Task, 1, 1, 11},
    {u"/C /T /A:ON x", Task, 1, 1, 11},
    {u"/a:On x", Appointment, 0, 1, 5},
    {u"/a:on /a:off", Appointment, 0, 0, Null},
    {u"/a:off /a:on", Appointment, 0, 1, Null},
    // /a without a known value changes nothing.
    {u"/a:on /a", Appointment, 0, 1, Null},
    {u"/a:on /a:yes", Appointment, 0, 1, Null},
    {u"/a:on /a:onx", Appointment, 0, 1, Null},
    {u"/a:on/t", Appointment, 0, 0, Null},  // the value is "on/t"
    {u"/a: x", Appointment, 0, 0, 2},       // the option ends after its letter
    {u"/c:x y", Appointment, 1, 0, 4},      // a value of /c is ignored
    {u"/cd more", Appointment, 1, 0, 2},
    {u"/d /x /1 /_ rest", Appointment, 0, 0, 11},
    {u"/ c", Appointment, 0, 0, 0},
    {u"//c", Appointment, 0, 0, 0},
    {u"/c\u3000/t", Appointment, 1, 0, 2},  // the full-width space is no blank
    {u"  /c x", Appointment, 1, 0, 4},
    {u"Review /c", Appointment, 0, 0, 0},
    {u"Review\n/c rest", Appointment, 1, 0, 9},  // a later line's option is read
    {u"/c\n/t x", Task, 1, 0, 5},
    {u"Review\r/c rest", Appointment, 1, 0, 9},  // a carriage return breaks the line too
    {u"/c\r/t x", Task, 1, 0, 5},
};

class OptionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionsTest, SetsRunSettingsAndMovesPointer) {
  const OptionCase& c = GetParam();
  // Settings from an earlier run must not leak into this one.
  g_itemKind = Task;
  g_confirm = 1;
  g_reminder = 1;
  const long heapBefore = LocalHeapOutstanding();

  const char16_t* line = c.line.c_str();
  const char16_t* pointer = line;
  ReadOptions(&pointer);

  const std::string shown = ToUtf8(c.line);
  EXPECT_EQ(g_itemKind, c.kind) << shown;
  EXPECT_EQ(g_confirm, c.confirm) << shown;
  EXPECT_EQ(g_reminder, c.reminder) << shown;
  EXPECT_EQ(pointer == nullptr ? Null : pointer - line, c.offset) << shown;
  EXPECT_EQ(LocalHeapOutstanding(), heapBefore) << shown << ": the matcher was not released";
}

INSTANTIATE_TEST_SUITE_P(Table, OptionsTest, ::testing::ValuesIn(kOptionCases));

TEST(OptionsNull, NullCommandLineKeepsDefaultsAndNull) {
  g_confirm = 1;
  const char16_t* pointer = nullptr;
  ReadOptions(&pointer);
  EXPECT_EQ(pointer, nullptr);
  EXPECT_EQ(g_itemKind, Appointment);
  EXPECT_EQ(g_confirm, 0);
}

// Each allocation of the option walk and of the item reader after it fails in turn, once from
// the local heap and once from operator new. The readers then end in the item the command line
// asks for, in a refusal, or in an exception passing through with every matcher released; never
// in another item. An option walk cut short by a failed search, its remaining options read as
// part of the item line, would give one.
TEST(OptionsAllocationSweep, NeverAcceptsAnotherItem) {
  FixedClock clock;
  const struct {
    std::u16string commandLine;
    ItemKind kind;
    int confirm;
    std::u16string subject;
  } runs[] = {
      {u"/c /a:on 06121430-1600 Meeting@Room3", Appointment, 1, u"Meeting"},
      {u"/t /a:on 0612-0615 Report@Office", Task, 0, u"Report@Office"},
  };
  for (const auto& run : runs) {
    ItemInput item;
    SweepAllocationFailures(
        ToUtf8(run.commandLine),
        [&] {
          item = ItemInput{};
          const char16_t* line = run.commandLine.c_str();
          ReadOptions(&line);
          return g_itemKind == Task ? ReadTaskInput(line, &item, nullptr) : ReadAppointmentInput(line, &item, nullptr);
        },
        [&](int accepted, const std::string& where) {
          if (accepted == 1) {
            EXPECT_EQ(g_itemKind, run.kind) << where;
            EXPECT_EQ(g_confirm, run.confirm) << where;
            EXPECT_EQ(g_reminder, 1) << where;
            EXPECT_EQ(ToUtf8(item.subject), ToUtf8(run.subject)) << where;
          } else if (accepted == 0) {
            EXPECT_NE(g_errorText[0], 0) << where;
          }
        });
  }
}

}  // namespace
