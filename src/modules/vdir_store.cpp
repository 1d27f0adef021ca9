// The vdir store: each item one iCalendar file in its collection's directory (vdir_files.h).
// Built as the store module vdir.so (item_store.h), and linked into the tests as VdirItemStore.
//
// A stored item is described by its UID, its directory (collection and source alike), its file,
// the collection's shown name (CollectionShownName) and the fingerprint "sha256:" and the
// SHA-256 of the bytes written, in lower-case hex. Removing it reads the file <source>/<uid>.ics
// again (never the file named in the description: a history line can name nothing but an item
// file of a collection) and removes it only while those bytes are unchanged: a calendar program or
// a sync that edited it made it another item, which stays. Checking it reads the same file and
// removes nothing. The hash is nettle's: one small
// library with nothing behind it, so the module loads little more than libical.
#include <nettle/sha2.h>

#include "ground/translation.h"
#include "modules/ical_text.h"
#include "modules/linked_stores.h"
#include "modules/vdir_files.h"

namespace {

constexpr char FingerprintPrefix[] = "sha256:";

std::string Fingerprint(const std::string& content) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, content.size(), reinterpret_cast<const uint8_t*>(content.data()));
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  constexpr char Hex[] = "0123456789abcdef";
  std::string text = FingerprintPrefix;
  for (const uint8_t octet : digest) {
    text += Hex[octet >> 4];
    text += Hex[octet & 0x0F];
  }
  return text;
}

// Writes text as the new file <uid>.ics of directory and describes it in *stored. An empty text
// is an item that valid iCalendar cannot express.
StoreOutcome WriteItem(const std::string& directory, const std::string& uid, const std::string& text,
                       StoredItem* stored, std::string* failure) {
  failure->clear();
  if (text.empty()) return StoreOutcome::NoICalendarForm;
  if (!WriteItemFile(directory, uid, text, failure)) return StoreOutcome::Failed;
  *stored = {.uid = uid,
             .collection = directory,
             .source = directory,
             .file = directory + "/" + uid + ".ics",
             .shownName = CollectionShownName(directory),
             .fingerprint = Fingerprint(text)};
  return StoreOutcome::Stored;
}

StoreOutcome SaveEvent(const EventRecord& event, const std::string& zone, const std::string& directory,
                       StoredItem* stored, std::string* failure) {
  return WriteItem(directory, event.uid, EventText(event, zone), stored, failure);
}

StoreOutcome SaveTodo(const TodoRecord& todo, const std::string& directory, StoredItem* stored, std::string* failure) {
  return WriteItem(directory, todo.uid, TodoText(todo), stored, failure);
}

bool HasFingerprint(const std::string& content, const void* fingerprint) {
  return Fingerprint(content) == *static_cast<const std::string*>(fingerprint);
}

std::string NotAnItem(const StoredItem& item) {
  return TranslatedFormat("%s: not an item of this store (UID \"%s\")", {item.source, item.uid});
}

ItemState CheckItem(const StoredItem& item, ItemNow* now, std::string* failure) {
  std::string content;
  switch (ReadItemFile(item.source, item.uid, &content, failure)) {
    case ItemFileRead::Read: break;
    case ItemFileRead::Missing: return ItemState::Missing;
    case ItemFileRead::Failed:
      if (failure->empty()) *failure = NotAnItem(item);
      return ItemState::Failed;
  }
  if (HasFingerprint(content, &item.fingerprint)) return ItemState::AsStored;
  *now = ItemNowOf(content);
  return ItemState::Changed;
}

RemoveOutcome RemoveItem(const StoredItem& item, std::string* failure) {
  switch (RemoveItemFile(item.source, item.uid, HasFingerprint, &item.fingerprint, failure)) {
    case ItemFileRemoval::Removed: return RemoveOutcome::Removed;
    case ItemFileRemoval::Missing: return RemoveOutcome::Missing;
    case ItemFileRemoval::Changed: return RemoveOutcome::Changed;
    case ItemFileRemoval::Failed: break;
  }
  if (failure->empty()) *failure = NotAnItem(item);
  return RemoveOutcome::Failed;
}

constexpr ItemStore VdirStore = {ItemStoreVersion, SaveEvent, SaveTodo, RemoveItem, CheckItem};

}  // namespace

const ItemStore* VdirItemStore() { return &VdirStore; }

#ifdef QM_STORE_MODULE
extern "C" __attribute__((visibility("default"))) const ItemStore* QuillmarkItemStore() { return &VdirStore; }
#endif
