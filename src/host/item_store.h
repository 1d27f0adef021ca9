// The stores behind the store object model: one interface, each store a loadable module.
//
// An item of the store object model (pocket_outlook.h) makes its record (ical_text.h: its times
// already in its zone, its UID and stamp) and its Save hands that to the store its collection
// names: a collection "eds:" or "eds:NAME" (config.h) goes to evolution-data-server's store,
// "akonadi:" or "akonadi:NAME" to Akonadi's, any other (a vdir directory) to the vdir store. All
// write the text that EventText or TodoText make, so they hold the same fields. A store is a shared object, <module
// directory>/<store>.so, opened with dlopen the first time an item is saved into it and kept open until the process
// ends: a run that refuses its line or is answered No loads no store, and a run that saves loads only the one it writes
// to, with that store's libraries (libical; GLib and libecal for evolution-data-server; Qt, KDE's
// Akonadi client and KCalendarCore for Akonadi). Its one
// exported symbol, QuillmarkItemStore, returns its ItemStore table; another store is one more
// module with that symbol and one more name in StoreOfCollection. Store modules are built with
// the tool and share its C++ types.
//
// The module directory is found from the binary's own path, never from the environment: the
// installed one (QM_MODULE_DIR, relative to the binary: ../lib/<multiarch>/quillmark under a
// Debian prefix), else quillmark-modules/ beside it (the build tree).
#pragma once

#include <cstdint>
#include <string>

#include "host/item_record.h"

constexpr uint32_t ItemStoreVersion = 4;

// How a store's call ended.
enum class StoreOutcome : int32_t {
  Stored,           // the item is in the store
  NoICalendarForm,  // the record has none (EventText or TodoText gave nothing): nothing stored
  Failed,           // nothing stored; the reason, when there is one, in *failure
  Unknown,          // the item was handed over and it is not known whether it was stored: no
                    // answer came, or the store's answer was lost, or it took the item and
                    // could not give it back when asked; *failure says so, and *stored names
                    // it so that it can be found again
};

// Where an item went, as the store that wrote it can find it again (to show it, to remove it):
// filled on Stored and on Unknown.
struct StoredItem {
  std::string uid;          // the item's UID
  std::string collection;   // as the store was given it: a vdir directory, an "eds:" source name,
                            // an "akonadi:" collection name
  std::string source;       // the store's lasting name of the collection: the vdir directory, the
                            // evolution-data-server source's UID, or Akonadi's collection id and
                            // the item's, "COLLECTION/ITEM" (the collection's alone while the
                            // item's is not known)
  std::string file;         // the vdir store's file of the item; empty for other stores
  std::string shownName;    // the collection as the user knows it: a vdir's displayname (else its
                            // folder), the evolution-data-server source's or the Akonadi
                            // collection's display name
  std::string fingerprint;  // of what was stored, as the store that wrote it compares it later;
                            // opaque to everyone else
};

// How removing a stored item ended.
enum class RemoveOutcome : int32_t {
  Removed,  // it was there, still as stored, and is gone: the vdir store's file (durably once its
            // directory is synced; *failure says when that failed), evolution-data-server's item as the calendar says
            // when read back (what the backend keeps on disk is its own affair)
  Missing,  // it is no longer in the store: nothing removed
  Changed,  // it is there but no longer what was stored (its fingerprint differs): kept
  Failed,   // the store could not be reached or refused: nothing removed, as far as the store
            // knows; *failure says why. Once the removal was sent and no answer came within
            // the store's bound it may be gone or not, and *failure says that too
};

// What a store holds now of an item that it stored.
enum class ItemState : int32_t {
  AsStored,  // it is there, still as stored (its fingerprint)
  Missing,   // it is no longer in the store
  Changed,   // it is there but no longer what was stored
  Failed,    // the store could not be reached or could not say: *failure says why
};

// A store's calls. Each save writes one new item into collection (a vdir store's directory, or the
// part of an "eds:" or "akonadi:" collection after the colon) as the iCalendar text that EventText or TodoText
// make of the record, and says how that went (StoreOutcome). Every failure leaves nothing stored;
// *failure is then one line saying where and why, or empty when there is nothing to add.
struct ItemStore {
  uint32_t version;  // ItemStoreVersion; a module of another version is refused
  // zone: the zone of a timed event's times, as EventText takes it.
  StoreOutcome (*saveEvent)(const EventRecord& event, const std::string& zone, const std::string& collection,
                            StoredItem* stored, std::string* failure);
  StoreOutcome (*saveTodo)(const TodoRecord& todo, const std::string& collection, StoredItem* stored,
                           std::string* failure);
  // Removes the item that a save of this store described in item, only while it still holds what
  // was stored (its fingerprint). *failure is one line on Failed, and may say more on the others:
  // on Removed, that what made the removal durable failed (the vdir store's sync of its directory).
  RemoveOutcome (*removeItem)(const StoredItem& item, std::string* failure);
  // What the store holds now of the item that a save of this store described in item, removing
  // nothing; on Changed, *now is the item as it is now (ItemNowOf). *failure is one line on Failed.
  ItemState (*checkItem)(const StoredItem& item, ItemNow* now, std::string* failure);
};

// The symbol each store module exports.
extern "C" {
typedef const ItemStore* ItemStoreEntry();
}
constexpr const char* ItemStoreEntryName = "QuillmarkItemStore";

// The store a configured collection names ("eds", "akonadi" or "vdir") and what that store is
// given as the collection: the name after the prefix of an "eds:" or "akonadi:" collection, else
// the collection unchanged.
const char* StoreOfCollection(const std::string& collection, std::string* storeCollection);

// The store module name, loaded once; null with *failure set to one line (the file and dlerror's
// reason, with the package that installs the file when it is missing; the program's own
// directory not found; a missing entry point or another version) when it cannot be used. The
// file is named by its own path, without "..".
const ItemStore* LoadItemStore(const char* name, std::string* failure);

// Test seam: while a source is set, LoadItemStore asks it instead of loading modules (tests link
// the stores in). Null restores loading.
using ItemStoreSource = const ItemStore* (*)(const char* name, std::string* failure);
void SetItemStoreSource(ItemStoreSource source);
