// Confirmation dialog: the display form of dates, the question for each item kind as the message
// box receives it, the answer, and the bound on a very long question.
#include "store/confirm.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/options.h"
#include "ground/utf8.h"
#include "platform/message_box.h"
#include "platform/wide_string.h"
#include "support/system_time.h"

namespace {

// A time to format and the exact text expected for it.
struct FormatCase {
  SYSTEMTIME time;
  const char16_t* text;
};

TEST(FormatDateTimeTest, Table) {
  // All fields zero gives empty text. An hour of zero shows the date alone, even with minutes.
  // Years are padded to four digits. A single nonzero millisecond makes a date of zeros. The
  // widest fields run into the buffer's bound and are cut there.
  const FormatCase cases[] = {
      {At(0, 0, 0), u""},
      {At(2024, 6, 12, 14, 30), u"2024/06/12 14:30"},
      {At(2024, 6, 12), u"2024/06/12"},
      {At(2024, 6, 12, 0, 30), u"2024/06/12"},  // the hour alone decides
      {At(2024, 6, 12, 1, 0), u"2024/06/12 01:00"},
      {At(987, 1, 2, 3, 4), u"0987/01/02 03:04"},
      {SYSTEMTIME{0, 0, 0, 0, 0, 0, 0, 1}, u"0000/00/00"},              // not all zero: a date, if an odd one
      {At(65535, 65535, 65535, 65535, 65535), u"65535/65535/65535 6"},  // cut at the buffer's end
  };
  for (const FormatCase& c : cases) {
    // One unit larger than the capacity, so a write at or past the capacity lands on the guard and
    // shows up.
    char16_t text[DisplayTextCapacity + 1];
    text[DisplayTextCapacity] = u'#';  // a guard just past the buffer
    FormatDateTime(text, &c.time);
    // Compared as UTF-8, so a failure prints readable text.
    EXPECT_EQ(ToUtf8(text), ToUtf8(c.text));
    EXPECT_EQ(text[DisplayTextCapacity], u'#') << ToUtf8(c.text);
  }
}

// What the message box was shown, and the answer it gives.
struct ShownBox {
  // The text and caption are copied from the pointers the handler receives. calls counts the boxes
  // shown. answer defaults to IDNO, the answer the handler returns unless a test sets another.
  std::u16string text;
  std::u16string caption;
  uint32_t type = 0;
  int calls = 0;
  int answer = IDNO;
};
// Global because the handler is a plain function with no context argument to carry the record.
ShownBox g_box;

// Stands in for the message box: records what it was asked to show and returns the scripted
// answer.
int ScriptedBox(const char16_t* text, const char16_t* caption, uint32_t type) {
  g_box.text = text;
  g_box.caption = caption;
  g_box.type = type;
  ++g_box.calls;
  return g_box.answer;
}

class ConfirmTest : public ::testing::Test {
 protected:
  // A fresh record for each test, so calls counts only that test's boxes.
  void SetUp() override {
    g_box = ShownBox{};
    SetMessageBoxHandler(ScriptedBox);
  }
  // Restores the real message box and the default item kind, since the tests change both of these
  // globals.
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    g_itemKind = Appointment;
  }
};

// kind is stored in g_itemKind before the call. The fields of input are subject, location, start,
// end and the all-day flag, in that order.
struct QuestionCase {
  const char* name;
  ItemKind kind;
  ItemInput input;
  const char16_t* question;
};

// An empty location drops its line, but an empty subject keeps its own. A task drops the start
// line when the start is all zero, and the due line when the due date is all zero. Subject and
// location go in as plain text, so "%s" and "%" reach the box unchanged. The expected texts also
// pin the ASCII colons of most lines and the full-width colon of the all-day line.
const QuestionCase QuestionCases[] = {
    {"timed appointment with location",
     Appointment,
     {u"Meeting", u"Room3", At(2024, 6, 12, 14, 30), At(2024, 6, 12, 16, 0), 0},
     u"以下の予定を登録します。よろしいですか？\n件名:Meeting\n場所:Room3\n開始:2024/06/12 14:30\n"
     u"終了:2024/06/12 16:00\n終日：いいえ\n"},
    {"no location: no location line",
     Appointment,
     {u"Meeting", u"", At(2024, 6, 12, 14, 30), At(2024, 6, 12, 15, 30), 0},
     u"以下の予定を登録します。よろしいですか？\n件名:Meeting\n開始:2024/06/12 14:30\n終了:2024/06/12 15:30\n"
     u"終日：いいえ\n"},
    {"all-day appointment",
     Appointment,
     {u"Trip", u"", At(2024, 6, 12), At(2024, 6, 14), 1},
     u"以下の予定を登録します。よろしいですか？\n件名:Trip\n開始:2024/06/12\n終了:2024/06/14\n終日：はい\n"},
    {"start at 00:30 shows the date alone",
     Appointment,
     {u"Night", u"", At(2024, 6, 12, 0, 30), At(2024, 6, 12, 1, 30), 0},
     u"以下の予定を登録します。よろしいですか？\n件名:Night\n開始:2024/06/12\n終了:2024/06/12 01:30\n"
     u"終日：いいえ\n"},
    {"empty subject still has its line",
     Appointment,
     {u"", u"", At(2024, 6, 12), At(2024, 6, 12), 1},
     u"以下の予定を登録します。よろしいですか？\n件名:\n開始:2024/06/12\n終了:2024/06/12\n終日：はい\n"},
    {"format conversions in the text are text",
     Appointment,
     {u"100%s %d", u"%", At(2024, 6, 12), At(2024, 6, 12), 1},
     u"以下の予定を登録します。よろしいですか？\n件名:100%s %d\n場所:%\n開始:2024/06/12\n終了:2024/06/12\n"
     u"終日：はい\n"},
    {"task without dates",
     Task,
     {u"Report", u"", At(0, 0, 0), At(0, 0, 0), 1},
     u"以下の仕事を登録します。よろしいですか？\n件名:Report\n"},
    {"task with a due date only",
     Task,
     {u"Report", u"", At(0, 0, 0), At(2024, 6, 20), 1},
     u"以下の仕事を登録します。よろしいですか？\n件名:Report\n期限:2024/06/20\n"},
    {"task with start and due date",
     Task,
     {u"Report", u"", At(2024, 6, 15), At(2024, 7, 10), 1},
     u"以下の仕事を登録します。よろしいですか？\n件名:Report\n開始日:2024/06/15\n期限:2024/07/10\n"},
};

// Every case must show one yes/no box with the fixed caption, so after the loop the call count
// equals the number of cases.
TEST_F(ConfirmTest, Questions) {
  for (const QuestionCase& c : QuestionCases) {
    g_itemKind = c.kind;
    ConfirmItem(&c.input);
    EXPECT_EQ(ToUtf8(g_box.text), ToUtf8(c.question)) << c.name;
    EXPECT_EQ(ToUtf8(g_box.caption), "Quillmark") << c.name;
    EXPECT_EQ(g_box.type, MB_YESNO) << c.name;
  }
  EXPECT_EQ(g_box.calls, static_cast<int>(std::size(QuestionCases)));
}

// Only IDYES returns 1. IDNO, IDOK and an answer of 0 all return 0.
TEST_F(ConfirmTest, OnlyYesConfirms) {
  const ItemInput input{u"Meeting", u"", At(2024, 6, 12, 14, 30), At(2024, 6, 12, 15, 30), 0};
  const struct {
    int answer;
    int result;
  } cases[] = {{IDYES, 1}, {IDNO, 0}, {IDOK, 0}, {0, 0}};
  for (const auto& c : cases) {
    g_box.answer = c.answer;
    EXPECT_EQ(ConfirmItem(&input), c.result) << "answer " << c.answer;
  }
}

// A long subject or location is shown shortened with "…", so that every line of the question is
// shown (before, the question was cut at its bound and lost the location, the dates and the
// all-day line). The item keeps the whole text.
TEST_F(ConfirmTest, ALongSubjectOrLocationIsShortenedAndEveryLineShown) {
  // Fields of up to 300 units are shown whole. A 301-unit subject becomes 299 units and the
  // ellipsis, 300 in all. The pair string puts a surrogate pair where the cut would fall, so only
  // 298 units can be kept before the ellipsis.
  const std::u16string a300(300, u'a'), a299(299, u'a');
  const std::u16string pairAtTheCut = std::u16string(298, u'b') + u"\U0001F600" + u"c";  // U+1F600 at units 298-299
  const struct {
    const char* name;
    std::u16string subject;
    std::u16string location;
    std::u16string shownSubject;
    std::u16string shownLocation;
  } cases[] = {
      {"at the bound: whole", a300, a300, a300, a300},
      {"one over: shortened", a300 + u"a", u"x", a299 + u"\u2026", u"x"},
      {"far over, as typed in a run", std::u16string(1500, u'a'), std::u16string(3000, u'あ'), a299 + u"\u2026",
       std::u16string(299, u'あ') + u"\u2026"},
      {"a surrogate pair is not cut", pairAtTheCut, u"", std::u16string(298, u'b') + u"\u2026", u""},
  };
  for (const auto& c : cases) {
    const ItemInput input{c.subject, c.location, At(2024, 6, 12, 14, 30), At(2024, 6, 12, 15, 30), 0};
    ConfirmItem(&input);
    // An empty location leaves no location line in the expected question.
    const std::u16string location = c.shownLocation.empty() ? u"" : u"場所:" + c.shownLocation + u"\n";
    EXPECT_EQ(ToUtf8(g_box.text), ToUtf8(u"以下の予定を登録します。よろしいですか？\n件名:" + c.shownSubject + u"\n" +
                                         location + u"開始:2024/06/12 14:30\n終了:2024/06/12 15:30\n終日：いいえ\n"))
        << c.name;
  }
}

// A 5000-unit task subject is shortened the same way, and both date lines must still follow it.
TEST_F(ConfirmTest, ATaskWithALongSubjectKeepsItsDates) {
  g_itemKind = Task;
  const ItemInput input{std::u16string(5000, u'z'), u"", At(2024, 6, 15), At(2024, 7, 10), 1};
  ConfirmItem(&input);
  EXPECT_EQ(g_box.text, u"以下の仕事を登録します。よろしいですか？\n件名:" +
                            std::u16string(MaxShownFieldUnits - 1, u'z') +
                            u"\u2026\n開始日:2024/06/15\n期限:2024/07/10\n");
}

// The question before an item is removed again: the same lines under the removal's heading, for
// the kind given (not g_itemKind), and only Yes removes.
TEST_F(ConfirmTest, TheQuestionBeforeRemoving) {
  // outcomeUnknown swaps the heading for the one asking whether to remove an item whose saving is
  // in doubt. The item lines under it stay the same.
  struct Case {
    const char* name;
    ItemKind kind;
    ItemInput input;
    bool outcomeUnknown;
    const char16_t* question;
  };
  const Case cases[] = {
      {"appointment",
       Appointment,
       {u"Meeting", u"Room3", At(2027, 12, 13, 14, 30), At(2027, 12, 13, 16), 0},
       false,
       u"以下の予定を削除します。よろしいですか？\n件名:Meeting\n場所:Room3\n開始:2027/12/13 14:30\n"
       u"終了:2027/12/13 16:00\n終日：いいえ\n"},
      {"task",
       Task,
       {u"Report", u"", At(0, 0, 0), At(2027, 6, 15), 1},
       false,
       u"以下の仕事を削除します。よろしいですか？\n件名:Report\n期限:2027/06/15\n"},
      {"an item whose store did not answer",
       Appointment,
       {u"X", u"", At(2027, 1, 15), At(2027, 1, 15), 1},
       true,
       u"以下の予定は登録できたかどうか分かりません。削除しますか？\n件名:X\n開始:2027/01/15\n終了:2027/01/15\n"
       u"終日：はい\n"},
  };
  // The first case is an appointment, so its heading can only come from the kind passed in, never
  // from g_itemKind.
  g_itemKind = Task;  // the run's kind plays no part
  for (const Case& c : cases) {
    // Each case is asked three times. The question must be the same every time, and only IDYES may
    // return 1.
    for (const int answer : {IDYES, IDNO, IDOK}) {
      g_box.answer = answer;
      EXPECT_EQ(ConfirmRemoval(&c.input, c.kind, c.outcomeUnknown), answer == IDYES ? 1 : 0) << c.name;
      EXPECT_EQ(ToUtf8(g_box.text), ToUtf8(c.question)) << c.name;
      EXPECT_EQ(g_box.type, MB_YESNO) << c.name;
    }
  }
}

}  // namespace
