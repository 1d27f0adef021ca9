// evolution-data-server's store's calls (item_store.h): an item saved into a source and read
// back (eds_save.cpp); checked and removed again by its fingerprint (eds_remove.cpp).
#pragma once

#include <string>

#include "host/item_store.h"

namespace eds {

StoreOutcome SaveEvent(const EventRecord& event, const std::string& zone, const std::string& name, StoredItem* stored,
                       std::string* failure);
StoreOutcome SaveTodo(const TodoRecord& todo, const std::string& name, StoredItem* stored, std::string* failure);
RemoveOutcome RemoveItem(const StoredItem& item, std::string* failure);
ItemState CheckItem(const StoredItem& item, ItemNow* now, std::string* failure);

}  // namespace eds
