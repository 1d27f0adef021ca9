// Fuzz target: an arbitrary history file through the history's reader (NewestEntryOf).
//
// Input: the file's content, any octets. Checks, beside the sanitizers: whatever the content, the
// reader ends and counts no more lines than there are; an entry it finds holds only what the
// program writes: a store and a UID of their forms, dates in range, an appointment with both
// dates, a vdir item's file inside its collection's folder.
#include <algorithm>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "ground/civil_time.h"
#include "host/item_history.h"

namespace {

bool isInRange(const std::optional<CivilTime>& time) {
  return !time || (time->year >= 1 && time->year <= 9999 && time->month >= 1 && time->month <= 12 && time->day >= 1 &&
                   time->day <= DaysInMonth(static_cast<int32_t>(time->year), time->month) && time->hour >= 0 &&
                   time->hour <= 23 && time->minute >= 0 && time->minute <= 59);
}

int checkInput(const uint8_t* data, size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  HistoryEntry entry;
  size_t skipped = 0;
  const bool found = NewestEntryOf(content, &entry, &skipped);
  FuzzCheck(skipped <= static_cast<size_t>(std::count(content.begin(), content.end(), '\n')) + 1,
            "no more lines skipped than there are");
  if (!found) return 0;
  const StoredItem& item = entry.item;
  FuzzCheck(entry.store == "vdir" || entry.store == "eds", "a store of the fixed set");
  FuzzCheck(item.uid.size() == 36 && item.uid.find_first_not_of("0123456789abcdef-") == std::string::npos,
            "a UID as the program makes one");
  FuzzCheck(isInRange(entry.summary.start) && isInRange(entry.summary.end), "dates in range");
  FuzzCheck(entry.summary.task || (entry.summary.start && entry.summary.end), "an appointment has both dates");
  if (entry.store == "vdir")
    FuzzCheck(item.source.starts_with('/') && item.file == item.source + "/" + item.uid + ".ics",
              "a vdir item is a file of its folder");
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return RunTimed(data, size, &checkInput); }
