// --undo: the newest history entry, the question, the store's removeItem, what the user is told.
// The entry stands between the host's history and the driver's question, so the history's civil
// times become the device's records here.
#include "entry/undo.h"

#include <optional>
#include <string>

#include "driver/driver.h"
#include "ground/translation.h"
#include "host/item_store.h"

namespace {

// The device's record of a date of the history; all zero for none, as the question takes it.
SYSTEMTIME QuestionRecord(const std::optional<CivilTime>& time) { return time ? RecordOf(*time) : SYSTEMTIME{}; }

// Drops entry from the history; a failure to do so is reported, nothing else changes.
void Drop(const HistoryEntry& entry, ProblemReport report) {
  std::string failure;
  if (!DropFromHistory(entry, &failure))
    report(TranslatedFormat("the history still names %s: %s", {ItemName(entry), failure}));
}

}  // namespace

int UndoLastItem(ProblemReport report) {
  HistoryEntry entry;
  std::string failure;
  switch (NewestHistoryEntry(&entry, &failure)) {
    case HistoryRead::Found: break;
    case HistoryRead::Empty: report(Translated("nothing to undo: no stored item in the history")); return 1;
    case HistoryRead::Failed: report(TranslatedFormat("nothing was removed: %s", {failure})); return 1;
  }
  const ItemSummary& item = entry.summary;
  if (!AskToRemoveItem(item.task, item.subject.c_str(), item.location.c_str(), QuestionRecord(item.start),
                       QuestionRecord(item.end), item.allDay, entry.unknown)) {
    PrintOnTerminal(Translated("何も削除しませんでした。"));
    return 0;
  }
  const ItemStore* store = LoadItemStore(entry.store.c_str(), &failure);
  const RemoveOutcome outcome = store != nullptr ? store->removeItem(entry.item, &failure) : RemoveOutcome::Failed;
  switch (outcome) {
    case RemoveOutcome::Removed:
      Drop(entry, report);
      TellUser(RemovedItemLine(entry));
      return 0;
    case RemoveOutcome::Missing:
      Drop(entry, report);
      report(entry.unknown
                 ? TranslatedFormat("%s was not stored, or is gone since; its entry was dropped from the history", {ItemName(entry)})
                 : TranslatedFormat("%s is no longer there; its entry was dropped from the history", {ItemName(entry)}));
      return 1;
    case RemoveOutcome::Changed:
      report(TranslatedFormat("%s was changed since it was stored; nothing was removed", {ItemName(entry)}));
      return 1;
    case RemoveOutcome::Failed: break;
  }
  report(failure.empty() ? TranslatedFormat("%s could not be removed", {ItemName(entry)})
                         : TranslatedFormat("nothing was removed: %s", {failure}));
  return 1;
}
