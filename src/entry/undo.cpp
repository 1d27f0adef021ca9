// --undo: the newest history entry, the store's check, the question, the removal under the
// history's lock, what the user is told. The entry stands between the host's history and the
// driver's question, so the history's civil times become the device's records here.
#include "entry/undo.h"

#include <cstdio>
#include <optional>
#include <string>

#include "driver/driver.h"
#include "ground/display_text.h"
#include "ground/translation.h"
#include "ground/utf8.h"
#include "host/item_store.h"
#include "host/vdir.h"

namespace {

// The device's record of a date of the history; all zero for none, as the question takes it.
SYSTEMTIME QuestionRecord(const std::optional<CivilTime>& time) { return time ? RecordOf(*time) : SYSTEMTIME{}; }

// An item as the changed line shows it: "Subject", 2027/12/13 14:30.
std::string Described(const std::string& subject, const std::string& start) {
  return "\"" + subject + "\"" + (start.empty() ? "" : ", " + start);
}

std::string StartText(const ItemSummary& item) {
  const std::optional<CivilTime>& start = item.start ? item.start : item.end;  // a task's due date
  if (!start) return {};
  char text[32];
  const long long year = start->year;
  if (item.allDay)
    std::snprintf(text, sizeof text, "%04lld/%02d/%02d", year, start->month, start->day);
  else
    std::snprintf(text, sizeof text, "%04lld/%02d/%02d %02d:%02d", year, start->month, start->day, start->hour,
                  start->minute);
  return text;
}

std::string MissingText(const HistoryEntry& entry) {
  return entry.unknown ? TranslatedFormat("%s was not stored, or is gone since", {ItemName(entry)})
                       : TranslatedFormat("%s is no longer there", {ItemName(entry)});
}

// The line about an entry that leaves the history: what was found, then that its entry was
// dropped or that the history cannot be changed. Status 1.
int Forget(const HistoryLock& lock, const HistoryEntry& entry, const std::string& found, ProblemReport report) {
  std::string failure;
  const bool dropped = lock.held() ? DropFromHistory(lock, entry, &failure) : (failure = lock.failure(), false);
  const std::string after = dropped ? Translated("its entry was dropped from the history")
                                    : TranslatedFormat("the history cannot be changed: %s", {failure});
  // TRANSLATORS: joins what --undo found of an item and what became of its entry.
  report(TranslatedFormat("%s; %s", {found, after}));
  return 1;
}

int Forget(const HistoryEntry& entry, const std::string& found, ProblemReport report) {
  const HistoryLock lock;
  return Forget(lock, entry, found, report);
}

int NothingRemoved(const HistoryEntry& entry, const std::string& failure, ProblemReport report) {
  report(failure.empty() ? TranslatedFormat("%s could not be removed", {ItemName(entry)})
                         : TranslatedFormat("nothing was removed: %s", {failure}));
  return 1;
}

// Asks whether to remove the entry's item; every control of its texts shown as U+FFFD.
bool Asked(const HistoryEntry& entry) {
  const ItemSummary& item = entry.summary;
  const std::u16string subject = ReplaceControls(item.subject, TextUse::Line);
  const std::u16string location = ReplaceControls(item.location, TextUse::Line);
  return AskToRemoveItem(item.task, subject.c_str(), location.c_str(), QuestionRecord(item.start),
                         QuestionRecord(item.end), item.allDay, entry.unknown) != 0;
}

}  // namespace

int UndoLastItem(ProblemReport report) {
  HistoryEntry entry;
  size_t skipped = 0;
  std::string failure;
  const HistoryRead read = NewestHistoryEntry(&entry, &skipped, &failure);
  if (skipped > 0)
    report(TranslatedFormat("%s lines of the history were skipped: they are no entry as quillmark writes one",
                            {std::to_string(skipped)}));
  switch (read) {
    case HistoryRead::Found: break;
    case HistoryRead::Empty: report(Translated("nothing to undo: no stored item in the history")); return 1;
    case HistoryRead::Failed: report(TranslatedFormat("nothing was removed: %s", {failure})); return 1;
  }
  StoredItem item = entry.item;
  const CollectionKind kind = entry.summary.task ? CollectionKind::Tasks : CollectionKind::Calendar;
  if (entry.store == "vdir" && !IsCurrentCollection(kind, entry.item.source, &item.source)) {
    report(TranslatedFormat("nothing was removed: %s is not one of quillmark's collections; remove it by hand",
                            {entry.item.source}));
    return 1;
  }
  const ItemStore* store = LoadItemStore(entry.store.c_str(), &failure);
  if (store == nullptr) return NothingRemoved(entry, failure, report);
  ItemNow now;
  switch (store->checkItem(item, &now, &failure)) {
    case ItemState::AsStored: break;
    case ItemState::Missing: return Forget(entry, MissingText(entry), report);
    case ItemState::Changed:
      return Forget(
          entry,
          TranslatedFormat("%s was changed since it was stored (it was %s; it is now %s), and stays",
                           {ItemName(entry), Described(ToUtf8(entry.summary.subject), StartText(entry.summary)),
                            Described(now.subject, now.start)}),
          report);
    case ItemState::Failed: return NothingRemoved(entry, failure, report);
  }
  if (!Asked(entry)) {
    PrintOnTerminal(Translated("何も削除しませんでした。"));
    return 0;
  }
  const HistoryLock lock;
  if (!lock.held()) return NothingRemoved(entry, lock.failure(), report);
  // From the removal until the history no longer names the item no signal ends the run: they are
  // taken when main returns (held_signals.h).
  switch (store->removeItem(item, &failure)) {
    case RemoveOutcome::Removed: {
      std::string historyFailure;
      const bool dropped = DropFromHistory(lock, entry, &historyFailure);
      TellUser(RemovedItemLine(entry));
      if (!failure.empty())
        report(
            TranslatedFormat("the item was removed, but it is not known to stay removed after a crash: %s", {failure}));
      if (!dropped)
        report(TranslatedFormat("the item was removed, but the history still names it: %s", {historyFailure}));
      return 0;
    }
    case RemoveOutcome::Missing: return Forget(lock, entry, MissingText(entry), report);
    case RemoveOutcome::Changed:
      return Forget(lock, entry, TranslatedFormat("%s was changed since it was stored, and stays", {ItemName(entry)}),
                    report);
    case RemoveOutcome::Failed: break;
  }
  return NothingRemoved(entry, failure, report);
}
