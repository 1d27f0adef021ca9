// WinMain: the order of the run, what the user is shown, the store's steps (log-on, the item,
// its save, log-off; what the writer sets is the store writer test's), the status. The clock is
// fixed at 2024-06-10 14:25, the message box answers from the table, and a recording store
// stands in for the calendar.
#include <gtest/gtest.h>

#include <string>

#include "driver/driver.h"
#include "ground/utf8.h"
#include "input/messages.h"
#include "platform/message_box.h"
#include "support/fixed_clock.h"
#include "support/recording_store.h"

namespace {

// What the boxes showed, one line each: "WARNING <text>" or "ERROR <text>" (an OK box with that
// icon), "OK <text>" (one without) or "YESNO <the question>", followed by
// " [store: <steps so far>]" when the store had been called by then.
std::string g_boxes;
int g_answer = IDNO;
const RecordingStore* g_store = nullptr;

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n') c = '|';
  return text;
}

std::string BoxKind(uint32_t type) {
  switch (type) {
    case MB_YESNO: return "YESNO ";
    case MB_OK | MB_ICONWARNING: return "WARNING ";
    case MB_OK | MB_ICONERROR: return "ERROR ";
    case MB_OK: return "OK ";
  }
  return "type " + std::to_string(type) + " ";
}

int RecordBox(const char16_t* text, const char16_t* caption, uint32_t type) {
  EXPECT_EQ(ToUtf8(caption), "Quillmark");
  std::string line = BoxKind(type) + OneLine(ToUtf8(text));
  if (!g_store->Calls().empty()) line += " [store: " + OneLine(g_store->Steps()) + "]";
  g_boxes += line + "\n";
  return type == MB_YESNO ? g_answer : IDOK;
}

struct RunCase {
  const char* name;
  std::u16string commandLine;
  int answer;          // the answer to a confirmation
  StoreFaults faults;  // what the store refuses
  int status;
  std::string boxes;
  std::string store;  // the store's steps, or "" when it was never reached
};

const StoreFaults kNoFaults{};
const StoreFaults kNoItem{S_OK, E_FAIL, S_OK};

// An item stored: its kind (1 an appointment, 3 a task) is the driver's choice, its fields are not.
const std::string kStoredAppointment = "app.Logon(0)\napp.CreateItem(1)\nitem.Save()\napp.Logoff()\n";
const std::string kStoredTask = "app.Logon(0)\napp.CreateItem(3)\nitem.Save()\napp.Logoff()\n";

// A refusal box (a warning) as the recording handler shows it, and the store's failure (an error).
std::string Box(MessageId id) { return "WARNING " + ToUtf8(MessageText(id)); }
const std::string kNotStored = "ERROR " + ToUtf8(MessageText(NotStoredMessage));

const std::string kQuestion =
    "YESNO "
    "以下の予定を登録します。よろしいですか？|件名:Review|場所:RoomA|開始:2024/06/12|終了:2024/06/12|終日：はい|\n";

const RunCase kRunCases[] = {
    {"empty command line", u"", IDNO, kNoFaults, 1, Box(BadLineMessage) + "\n", ""},
    {"options only", u"/c", IDYES, kNoFaults, 1, Box(BadLineMessage) + "\n", ""},
    {"stored without asking", u"0612 Review@RoomA", IDNO, kNoFaults, 0, "", kStoredAppointment},
    {"confirmed", u"/c 0612 Review@RoomA", IDYES, kNoFaults, 0, kQuestion, kStoredAppointment},
    {"declined", u"/c 0612 Review@RoomA", IDNO, kNoFaults, 0, kQuestion, ""},
    {"invalid line with /c: no question", u"/c 0612-061215 Review", IDYES, kNoFaults, 1,
     Box(AllDayEndHasTimeMessage) + "\n", ""},
    {"log-on refused", u"/c 0612 Review@RoomA", IDYES, StoreFaults{E_FAIL, S_OK, S_OK}, 1,
     kQuestion + kNotStored + " [store: app.Logon(0) -> failed|]\n", "app.Logon(0) -> failed\n"},
    // The failure box comes while the connection is still open: before the log-off.
    {"item refused", u"0612 Review@RoomA", IDYES, kNoItem, 1,
     kNotStored + " [store: app.Logon(0)|app.CreateItem(1) -> failed|]\n",
     "app.Logon(0)\napp.CreateItem(1) -> failed\napp.Logoff()\n"},
    {"task with reminder", u"/T /A:ON 0615 Report", IDNO, kNoFaults, 0, "", kStoredTask},
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class DriverTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(DriverTest, RunsInOrder) {
  const RunCase& c = GetParam();
  FixedClock clock;
  RecordingStore store(c.faults);
  g_store = &store;
  g_boxes.clear();
  g_answer = c.answer;
  SetMessageBoxHandler(&RecordBox);

  const int status = WinMain(nullptr, nullptr, c.commandLine.c_str(), SW_SHOWNORMAL);

  SetMessageBoxHandler(nullptr);
  g_store = nullptr;
  EXPECT_EQ(status, c.status) << c.name;
  EXPECT_EQ(g_boxes, c.boxes) << c.name;
  EXPECT_EQ(store.Steps(), c.store) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, DriverTest, ::testing::ValuesIn(kRunCases));

}  // namespace
