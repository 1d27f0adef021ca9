// The stores behind the store object model: one interface, each store a loadable module.
//
// An item of the store object model (pocket_outlook.h) makes its record (ical_text.h: its times
// already in its zone, its UID and stamp) and its Save hands that to the store its collection
// names: a collection "eds:" or "eds:NAME" (config.h) goes to evolution-data-server's store, any
// other (a vdir directory) to the vdir store. Both write the text that EventText or TodoText
// make, so they hold the same fields. A store is a shared object, <module directory>/<store>.so,
// opened with dlopen the first time an item is saved into it and kept open until the process
// ends: a run that refuses its line or is answered No loads no store, and a run that saves loads only the one it writes
// to, with that store's libraries (libical; GLib and libecal for evolution-data-server). Its one
// exported symbol, QuillmarkItemStore, returns its ItemStore table; a third store is one more
// module with that symbol and one more name in StoreOfCollection. Store modules are built with
// the tool and share its C++ types.
//
// The module directory is found from the binary's own path, never from the environment: the
// installed one (QM_MODULE_DIR, relative to the binary: ../lib/<multiarch>/quillmark under a
// Debian prefix), else quillmark-modules/ beside it (the build tree).
#pragma once

#include <cstdint>
#include <string>

#include "host/ical_text.h"

constexpr uint32_t ItemStoreVersion = 2;

// How a store's call ended.
enum class StoreOutcome : int32_t {
  Stored,           // the item is in the store
  NoICalendarForm,  // the record has none (EventText or TodoText gave nothing): nothing stored
  Failed,           // nothing stored; the reason, when there is one, in *failure
};

// A store's calls. Each writes one new item into collection (a vdir store's directory, or the
// part of an "eds:" collection after the colon) as the iCalendar text that EventText or TodoText
// make of the record, and says how that went (StoreOutcome). Every failure leaves nothing stored; *failure is then one line saying where
// and why, or empty when there is nothing to add.
struct ItemStore {
  uint32_t version;  // ItemStoreVersion; a module of another version is refused
  // zone: the zone of a timed event's times, as EventText takes it.
  StoreOutcome (*saveEvent)(const EventRecord& event, const std::string& zone, const std::string& collection,
                       std::string* failure);
  StoreOutcome (*saveTodo)(const TodoRecord& todo, const std::string& collection, std::string* failure);
};

// The symbol each store module exports.
extern "C" {
typedef const ItemStore* ItemStoreEntry();
}
constexpr const char* ItemStoreEntryName = "QuillmarkItemStore";

// The store a configured collection names ("eds" or "vdir") and what that store is given as
// the collection: the source name of an "eds:" collection, else the collection unchanged.
const char* StoreOfCollection(const std::string& collection, std::string* storeCollection);

// The store module name, loaded once; null with *failure set to one line (the file and dlerror's
// reason, with the package that installs the file when it is missing; a missing entry point or
// another version) when it cannot be used. The file is named by its own path, without "..".
const ItemStore* LoadItemStore(const char* name, std::string* failure);

// Test seam: while a source is set, LoadItemStore asks it instead of loading modules (tests link
// the stores in). Null restores loading.
using ItemStoreSource = const ItemStore* (*)(const char* name, std::string* failure);
void SetItemStoreSource(ItemStoreSource source);
