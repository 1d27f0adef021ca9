// The vdir store: each item one iCalendar file in its collection's directory (vdir_files.h).
// Built as the store module vdir.so (item_store.h), and linked into the tests as VdirItemStore.
#include "ground/translation.h"
#include "host/ical_text.h"
#include "host/linked_stores.h"
#include "host/vdir_files.h"

namespace {

// Writes text as the new file <uid>.ics of directory. An empty text is an item that valid
// iCalendar cannot express.
StoreOutcome WriteItem(const std::string& directory, const std::string& uid, const std::string& text,
                  std::string* failure) {
  failure->clear();
  if (text.empty()) return StoreOutcome::NoICalendarForm;
  return WriteItemFile(directory, uid, text, failure) ? StoreOutcome::Stored : StoreOutcome::Failed;
}

StoreOutcome SaveEvent(const EventRecord& event, const std::string& zone, const std::string& directory,
                       StoredItem* /*stored*/, std::string* failure) {
  return WriteItem(directory, event.uid, EventText(event, zone), failure);
}

StoreOutcome SaveTodo(const TodoRecord& todo, const std::string& directory, StoredItem* /*stored*/,
                      std::string* failure) {
  return WriteItem(directory, todo.uid, TodoText(todo), failure);
}

RemoveOutcome RemoveItem(const StoredItem& /*item*/, std::string* failure) {
  *failure = Translated("removing is not supported by this store");
  return RemoveOutcome::Failed;
}

constexpr ItemStore VdirStore = {ItemStoreVersion, SaveEvent, SaveTodo, RemoveItem};

}  // namespace

const ItemStore* VdirItemStore() { return &VdirStore; }

#ifdef QM_STORE_MODULE
extern "C" __attribute__((visibility("default"))) const ItemStore* QuillmarkItemStore() { return &VdirStore; }
#endif
