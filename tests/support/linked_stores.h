// The store source that every test binary runs with (linked_stores.cpp): the vdir store linked
// in. A test that puts its own source in place (SetItemStoreSource) restores this one.
#pragma once

#include <string>

#include "host/item_store.h"

const ItemStore* LinkedStore(const char* name, std::string* failure);
