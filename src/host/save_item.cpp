// The store loaded, its save called, the item recorded: one path for events and to-dos.
#include "host/save_item.h"

namespace {

// save(store, storeCollection, &stored, &failure) is the store's saveEvent or saveTodo.
template <class Save>
SaveResult SaveWith(const ItemSummary& summary, const std::string& collection, Save save) {
  // result starts as Failed, so a store that cannot be loaded returns Failed with the loader's
  // line in failure and stored left empty.
  SaveResult result;
  std::string storeCollection;
  // StoreOfCollection returns one of three literals and strips the prefix, so "eds:Work" gives the
  // store "eds" and the collection "Work".
  const char* storeName = StoreOfCollection(collection, &storeCollection);
  const ItemStore* store = LoadItemStore(storeName, &result.failure);
  if (store == nullptr) return result;
  result.outcome = save(*store, storeCollection, &result.stored, &result.failure);
  // Unknown is recorded as well, with unknown set, so an item that may have been stored can still
  // be found again; Failed and NoICalendarForm record nothing.
  if (result.outcome == StoreOutcome::Stored || result.outcome == StoreOutcome::Unknown)
    RecordSavedItem({.summary = summary,
                     .store = storeName,
                     .unknown = result.outcome == StoreOutcome::Unknown,
                     .item = result.stored});
  return result;
}

}  // namespace

SaveResult SaveItem(const EventRecord& event, const std::string& zone, const ItemSummary& summary,
                    const std::string& collection) {
  // The lambda captures by reference, which holds because SaveWith calls it before returning.
  return SaveWith(summary, collection,
                  [&](const ItemStore& store, const std::string& storeCollection, StoredItem* stored,
                      std::string* failure) { return store.saveEvent(event, zone, storeCollection, stored, failure); });
}

SaveResult SaveItem(const TodoRecord& todo, const ItemSummary& summary, const std::string& collection) {
  return SaveWith(summary, collection,
                  [&](const ItemStore& store, const std::string& storeCollection, StoredItem* stored,
                      std::string* failure) { return store.saveTodo(todo, storeCollection, stored, failure); });
}
