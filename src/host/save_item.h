// An item handed to its store: the store its collection names loaded (item_store.h), its save
// called, and an item stored or handed over with no answer recorded for the run's end
// (RecordSavedItem, item_history.h). What the store object model's Save calls, once per item.
#pragma once

#include <string>

#include "host/item_history.h"
#include "host/item_store.h"

// How handing an item to its store went.
struct SaveResult {
  StoreOutcome outcome = StoreOutcome::Failed;
  StoredItem stored;    // on Stored and Unknown: where the item went
  std::string failure;  // the store's reason, one line; may be empty
};

// Saves the event (its timed wall times in zone, as EventText takes them) or the to-do into
// collection (a vdir directory, or "eds:" and a name), and records it with summary when the store
// stored it or did not answer. A store that cannot be loaded is Failed with the loader's reason.
SaveResult SaveItem(const EventRecord& event, const std::string& zone, const ItemSummary& summary,
                    const std::string& collection);
SaveResult SaveItem(const TodoRecord& todo, const ItemSummary& summary, const std::string& collection);
