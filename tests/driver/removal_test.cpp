// The question before an item is removed again: the confirmation's lines for the item under the
// removal's heading, its own heading for an item whose store did not answer, and only an explicit
// yes removes.
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/message_box.h"
#include "support/system_time.h"

namespace {

std::u16string g_asked;
int g_answer = IDNO;

int Answer(const char16_t* text, const char16_t*, uint32_t type) {
  g_asked = text;
  EXPECT_EQ(type & MB_TYPEMASK, MB_YESNO);
  return g_answer;
}

TEST(RemovalTest, TheQuestionShowsTheItem) {
  struct Row {
    const char* name;
    bool task;
    const char16_t* subject;
    const char16_t* location;
    SYSTEMTIME start;
    SYSTEMTIME end;
    bool allDay;
    bool unknown;
    int answer;
    const char16_t* asked;
    int removed;
  };
  const Row rows[] = {
      {"a timed appointment, yes", false, u"会議", u"第3会議室", At(2027, 12, 13, 14, 30), At(2027, 12, 13, 16, 0),
       false, false, IDYES,
       u"以下の予定を削除します。よろしいですか？\n件名:会議\n場所:第3会議室\n開始:2027/12/13 14:30\n"
       u"終了:2027/12/13 16:00\n終日：いいえ\n",
       1},
      {"a task of unknown outcome, no", true, u"報告", u"", SYSTEMTIME{}, At(2027, 6, 15), true, true, IDNO,
       u"以下の仕事は登録できたかどうか分かりません。削除しますか？\n件名:報告\n期限:2027/06/15\n", 0},
  };
  SetMessageBoxHandler(Answer);
  for (const Row& row : rows) {
    g_answer = row.answer;
    EXPECT_EQ(AskToRemoveItem(row.task, row.subject, row.location, row.start, row.end, row.allDay, row.unknown),
              row.removed)
        << row.name;
    EXPECT_EQ(g_asked, row.asked) << row.name;
  }
  SetMessageBoxHandler(nullptr);
}

}  // namespace
