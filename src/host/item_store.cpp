// The store a collection names, and the store modules opened once.
#include "host/item_store.h"

#include <unistd.h>

#include <cassert>
#include <cstring>

#include "ground/translation.h"
#include "host/config.h"
#include "host/module_loader.h"

namespace {

ItemStoreSource g_itemStoreSource = nullptr;

// The modules opened so far, kept for the rest of the process: a store's libraries (GLib above
// all) must not be unloaded while their threads may still run.
struct LoadedStore {
  char name[16];  // empty: a free slot
  const ItemStore* store;
};
LoadedStore g_loadedStores[4];

// The Debian package that installs each store's module, named when the module is missing.
struct StorePackage {
  const char* store;
  const char* package;
};
constexpr StorePackage StorePackages[] = {
    {"vdir", "quillmark"}, {"eds", "quillmark-eds"}, {"akonadi", "quillmark-akonadi"}};

const ItemStore* OpenModule(const char* name, std::string* failure) {
  std::string path;
  auto* entry = reinterpret_cast<ItemStoreEntry*>(OpenModuleEntry(name, ItemStoreEntryName, &path, failure));
  if (entry == nullptr && !failure->empty()) {
    if (!path.empty() && access(path.c_str(), F_OK) != 0) {
      for (const StorePackage& known : StorePackages)
        if (std::strcmp(known.store, name) == 0)
          *failure = TranslatedFormat("%s (install the package %s)", {*failure, known.package});
    }
    return nullptr;
  }
  const ItemStore* store = entry != nullptr ? entry() : nullptr;
  if (store == nullptr) {
    *failure = TranslatedFormat("%s: not a store module (no %s)", {path, ItemStoreEntryName});
  } else if (store->version != ItemStoreVersion) {
    *failure = TranslatedFormat("%s: a store module of another version (%s, wanted %s)",
                                {path, std::to_string(store->version), std::to_string(ItemStoreVersion)});
    store = nullptr;
  }
  return store;
}

}  // namespace

const char* StoreOfCollection(const std::string& collection, std::string* storeCollection) {
  assert(storeCollection != nullptr);
  if (collection.starts_with(EdsCollectionPrefix)) {
    *storeCollection = collection.substr(std::strlen(EdsCollectionPrefix));
    return "eds";
  }
  if (collection.starts_with(AkonadiCollectionPrefix)) {
    *storeCollection = collection.substr(std::strlen(AkonadiCollectionPrefix));
    return "akonadi";
  }
  *storeCollection = collection;
  return "vdir";
}

const ItemStore* LoadItemStore(const char* name, std::string* failure) {
  assert(name != nullptr && failure != nullptr);
  if (g_itemStoreSource != nullptr) return g_itemStoreSource(name, failure);
  for (const LoadedStore& loaded : g_loadedStores)
    if (std::strcmp(loaded.name, name) == 0) return loaded.store;
  const ItemStore* store = OpenModule(name, failure);
  if (store == nullptr) return nullptr;
  for (LoadedStore& slot : g_loadedStores)
    if (slot.name[0] == '\0' && std::strlen(name) < sizeof slot.name) {
      std::strcpy(slot.name, name);
      slot.store = store;
      break;
    }
  return store;
}

void SetItemStoreSource(ItemStoreSource source) { g_itemStoreSource = source; }
