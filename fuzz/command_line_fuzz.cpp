// Fuzz target: an arbitrary command line through a whole run (WinMain: the options, the item
// reader, the confirmation, the store writer) with a fixed clock, scripted message boxes and a
// recording store; and through the option reader and the item reader alone, to check the item
// that the run registers.
//
// Input: the first byte picks the current local time from kClocks (low seven bits) and the
// answer to a confirmation (top bit: Yes); the rest is the command line after the program name,
// in UTF-8 (a malformed sequence becomes U+FFFD). Checks, beside the sanitizers:
// - the readers: a refusal leaves exactly one of their messages in g_errorText; an accepted item
//   is consistent (dates in order, the fields the readers never set still 0, a task all-day
//   without a location);
// - the run: a refused line shows exactly that one message and nothing else, status 1, the store
//   untouched; an accepted line asks first when /c was given, stores only after a Yes (or
//   without /c), and shows "登録に失敗しました。" exactly when it ends with status 1;
// - no block of the local heap and no counted string is left behind.
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "driver/options.h"
#include "fuzz_support.h"
#include "ground/utf8.h"
#include "input/calendar.h"
#include "input/error_text.h"
#include "input/item_line.h"
#include "input/messages.h"
#include "platform/com.h"
#include "platform/local_heap.h"
#include "platform/message_box.h"
#include "store/confirm.h"
#include "support/fixed_clock.h"
#include "support/recording_store.h"

namespace {

// Month ends, a leap day and the turn of the year give the date rules their edges.
const SYSTEMTIME kClocks[] = {
    {2024, 6, 1, 10, 14, 25, 30, 500}, {2024, 12, 2, 31, 23, 59, 59, 999}, {2024, 2, 4, 29, 0, 0, 0, 0},
    {2023, 2, 2, 28, 12, 30, 0, 0},    {2024, 1, 1, 1, 0, 0, 0, 0},
};
constexpr uint8_t AnswerYesBit = 0x80;

// Whether text is a message an item reader can leave: any but the store's.
bool isReaderMessage(std::u16string_view text) {
  for (int id = 0; id < MessageCount; ++id)
    if (id != NotStoredMessage && text == MessageText(MessageId(id))) return true;
  return false;
}

bool isZero(const SYSTEMTIME& time) {
  return time.wYear == 0 && time.wMonth == 0 && time.wDay == 0 && time.wHour == 0 && time.wMinute == 0;
}

// Day of week, second and milliseconds are never set by the readers.
bool onlyDateAndTime(const SYSTEMTIME& time) {
  return time.wDayOfWeek == 0 && time.wSecond == 0 && time.wMilliseconds == 0;
}

void checkAccepted(const ItemInput& item) {
  FuzzCheck(onlyDateAndTime(item.start) && onlyDateAndTime(item.end), "the readers leave day of week, second and ms 0");
  if (g_itemKind == Appointment) {
    FuzzCheck(item.allDay <= 1, "allDay is 0 or 1");
    FuzzCheck(CompareDateTime(&item.start, &item.end) <= 0, "an appointment ends no earlier than it starts");
    return;
  }
  FuzzCheck(item.allDay == 1, "an accepted task is all-day");
  FuzzCheck(item.location.empty(), "a task has no location");
  if (!isZero(item.start)) {
    FuzzCheck(CompareDateTime(&item.start, &item.end) <= 0, "a task is due no earlier than it starts");
  }
}

// The readers alone, as the run calls them: 1 when the line was accepted; *hint: a refusal's hint.
int readAlone(const std::u16string& commandLine, RefusalHint* hint) {
  const char16_t* line = commandLine.c_str();
  ReadOptions(&line);
  FuzzCheck(line == nullptr || (commandLine.c_str() <= line && line <= commandLine.c_str() + commandLine.size()),
            "the option reader leaves its pointer inside the line, or null");
  ItemInput item;
  SetErrorText(u"");
  LineNotes notes;
  const int accepted =
      g_itemKind == Task ? ReadTaskInput(line, &item, &notes) : ReadAppointmentInput(line, &item, &notes);
  *hint = notes.hint;
  FuzzCheck(accepted || notes.count == 0, "a refused line has no caution");
  FuzzCheck(!accepted || notes.hint == RefusalHint::None, "an accepted line has no hint");
  if (accepted)
    checkAccepted(item);
  else
    FuzzCheck(isReaderMessage(g_errorText), "a refusal leaves exactly one reader message");
  return accepted;
}

struct Box {
  uint32_t type;
  std::u16string text;
};
std::vector<Box> g_boxes;
bool g_answerYes = false;

int recordBox(const char16_t* text, const char16_t* caption, uint32_t type) {
  FuzzCheck(std::u16string_view(caption) == u"Quillmark", "every box has the caption Quillmark");
  FuzzCheck(text != nullptr && std::char_traits<char16_t>::length(text) < QuestionCapacity, "a box text is bounded");
  g_boxes.push_back({type, text});
  return type == MB_YESNO ? (g_answerYes ? IDYES : IDNO) : IDOK;
}

// The whole run, checked against what the readers alone decided.
void runWhole(const std::u16string& commandLine, int accepted, const std::u16string& readerMessage) {
  g_boxes.clear();
  RecordingStore store;
  SetMessageBoxHandler(&recordBox);
  const int status = WinMain(nullptr, nullptr, commandLine.c_str(), SW_SHOWNORMAL);
  SetMessageBoxHandler(nullptr);
  const bool storeCalled = !store.Calls().empty();

  if (!accepted) {
    FuzzCheck(status == 1 && g_boxes.size() == 1 && g_boxes[0].type == (MB_OK | MB_ICONWARNING) &&
                  g_boxes[0].text == readerMessage,
              "a refused line shows its one message (and its hint) as a warning and ends with status 1");
    FuzzCheck(!storeCalled, "a refused line never reaches the store");
    return;
  }
  size_t next = 0;
  if (g_confirm) {
    FuzzCheck(!g_boxes.empty() && g_boxes[0].type == MB_YESNO, "/c asks before anything else");
    next = 1;
    if (!g_answerYes) {
      FuzzCheck(status == 0 && g_boxes.size() == 1 && !storeCalled, "a declined item ends with status 0, unstored");
      return;
    }
  }
  FuzzCheck(storeCalled, "an accepted, confirmed item reaches the store");
  const bool failureShown = g_boxes.size() == next + 1 && g_boxes[next].type == (MB_OK | MB_ICONERROR) &&
                            g_boxes[next].text == MessageText(NotStoredMessage);
  FuzzCheck(status == 0 ? g_boxes.size() == next : failureShown,
            "the store's failure is shown, as an error, exactly when status is 1");
}

// One run of the input; -1 keeps it out of the corpus.
int runInput(const uint8_t* data, size_t size) {
  if (size == 0) return -1;
  FixedClock clock(kClocks[(data[0] & ~AnswerYesBit) % (sizeof kClocks / sizeof kClocks[0])]);
  g_answerYes = (data[0] & AnswerYesBit) != 0;
  const std::u16string commandLine = FromUtf8(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const long heapBefore = LocalHeapOutstanding();

  RefusalHint hint = RefusalHint::None;
  const int accepted = readAlone(commandLine, &hint);
  // A refusal's box: the reader's message, and its hint on the line after when there is one.
  std::u16string shown = accepted ? u"" : g_errorText;
  if (!accepted && hint != RefusalHint::None) shown += u"\n" + FromUtf8(HintText(hint));
  runWhole(commandLine, accepted, shown);

  FuzzCheck(LocalHeapOutstanding() == heapBefore, "the readers release their matchers");
  FuzzCheck(SysStringsOutstanding() == 0, "the store writer frees its counted strings");
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return RunTimed(data, size, &runInput); }
