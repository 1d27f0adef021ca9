// Fuzz target: an arbitrary command line through the option reader and the item reader it
// selects, as the driver runs them, with a fixed clock.
//
// Input: the first byte picks the current local time from kClocks; the rest is the command line
// after the program name, in UTF-8 (a malformed sequence becomes U+FFFD). Checks, beside the
// sanitizers: the option reader leaves its pointer inside the line or null; a refusal leaves
// exactly one of the readers' messages in g_errorText; an accepted item is consistent (dates in
// order, the fields the readers never set still 0, a task all-day without a location); no block
// of the local heap is left behind.
#include <string>
#include <string_view>

#include "driver/options.h"
#include "fuzz_support.h"
#include "input/calendar.h"
#include "input/error_text.h"
#include "input/item_line.h"
#include "platform/local_heap.h"
#include "support/fixed_clock.h"
#include "support/text.h"

namespace {

// Month ends, a leap day and the turn of the year give the date rules their edges.
const SYSTEMTIME kClocks[] = {
    {2024, 6, 1, 10, 14, 25, 30, 500},
    {2024, 12, 2, 31, 23, 59, 59, 999},
    {2024, 2, 4, 29, 0, 0, 0, 0},
    {2023, 2, 2, 28, 12, 30, 0, 0},
    {2024, 1, 1, 1, 0, 0, 0, 0},
};

// Every message an item reader can leave.
const char16_t* const kReaderMessages[] = {
    u"入力形式が間違っています。",
    u"日付の形式が間違っています。",
    u"終了日時のみの入力はできません。",
    u"終日予定ではないため、終了日時に時分を入力してください。",
    u"終日予定のため、終了日時に時分は入力できません。",
    u"開始日時より終了日時が小さいです。",
    u"仕事では時分の入力はできません。",
    u"開始日より期限が小さいです。",
};

bool isReaderMessage(const char16_t* text) {
  for (const char16_t* message : kReaderMessages) {
    if (std::u16string_view(text) == message) return true;
  }
  return false;
}

bool isZero(const SYSTEMTIME& time) { return time.wYear == 0 && time.wMonth == 0 && time.wDay == 0 && time.wHour == 0 && time.wMinute == 0; }

// Day of week, second and milliseconds are never set by the readers.
bool onlyDateAndTime(const SYSTEMTIME& time) { return time.wDayOfWeek == 0 && time.wSecond == 0 && time.wMilliseconds == 0; }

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return -1;
  const auto started = std::chrono::steady_clock::now();
  FixedClock clock(kClocks[data[0] % (sizeof kClocks / sizeof kClocks[0])]);
  const std::u16string commandLine = Utf16(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  const long heapBefore = LocalHeapOutstanding();

  const char16_t* line = commandLine.c_str();
  ReadOptions(&line);
  FuzzCheck(line == nullptr || (commandLine.c_str() <= line && line <= commandLine.c_str() + commandLine.size()),
            "the option reader leaves its pointer inside the line, or null");
  ItemInput item;
  SetErrorText(u"");
  const int accepted = g_itemKind == Task ? ReadTaskInput(line, &item) : ReadAppointmentInput(line, &item);
  if (accepted) checkAccepted(item);
  else FuzzCheck(isReaderMessage(g_errorText), "a refusal leaves exactly one reader message");

  FuzzCheck(LocalHeapOutstanding() == heapBefore, "the readers release their matchers");
  ReportIfSlow(data, size, started);
  return 0;
}
