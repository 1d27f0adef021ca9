// store-probe: saves and removes one item through a store module as the tool loads it, and prints
// what the store said, for the end-to-end tests of the stores (where a saved item went, taking it
// back).
//
//   store-probe save COLLECTION UID SUMMARY
//       saves an appointment on 2027-03-01 from 10:00 to 11:00 in Asia/Tokyo, reminder 15 minutes
//       before, into COLLECTION as the configuration names it ("eds:", "eds:NAME" or a vdir
//       directory)
//   store-probe remove STORE UID SOURCE FINGERPRINT
//       removes the item UID that STORE ("eds" or "vdir") saved into its collection SOURCE
//
// Output, one "KEY VALUE" line each: "outcome" (Stored, NoICalendarForm, Failed, Unknown; Removed,
// Missing, Changed, Failed), after a save the stored item's "uid", "collection", "source", "file",
// "shown" and "fingerprint", then "failure" (the store's line, empty when none). Exit status: 0
// when the store was asked, 1 when it could not be loaded, 2 for a usage error.

#include <cstdio>
#include <string>

#include "ground/utf8.h"
#include "host/item_store.h"

namespace {

constexpr int UsageError = 2;
constexpr int LoadError = 1;

const char* const Usage =
    "usage: store-probe save COLLECTION UID SUMMARY\n"
    "       store-probe remove STORE UID SOURCE FINGERPRINT\n";

const char* const StoreOutcomeNames[] = {"Stored", "NoICalendarForm", "Failed", "Unknown"};
const char* const RemoveOutcomeNames[] = {"Removed", "Missing", "Changed", "Failed"};

void Print(const char* key, const std::string& value) { std::printf("%s %s\n", key, value.c_str()); }

const ItemStore* Load(const char* name) {
  std::string failure;
  const ItemStore* store = LoadItemStore(name, &failure);
  if (store == nullptr) std::fprintf(stderr, "store-probe: %s\n", failure.c_str());
  return store;
}

int Save(const std::string& collection, const std::string& uid, const std::string& summary) {
  std::string storeCollection;
  const ItemStore* store = Load(StoreOfCollection(collection, &storeCollection));
  if (store == nullptr) return LoadError;
  const EventRecord event{uid,   UtcInstant(CivilTime{2026, 12, 1}), FromUtf8(summary),         u"",
                          false, CivilTime{2027, 3, 1, 10},          CivilTime{2027, 3, 1, 11}, 15};
  StoredItem stored;
  std::string failure;
  const StoreOutcome outcome = store->saveEvent(event, "Asia/Tokyo", storeCollection, &stored, &failure);
  Print("outcome", StoreOutcomeNames[static_cast<int>(outcome)]);
  Print("uid", stored.uid);
  Print("collection", stored.collection);
  Print("source", stored.source);
  Print("file", stored.file);
  Print("shown", stored.shownName);
  Print("fingerprint", stored.fingerprint);
  Print("failure", failure);
  return 0;
}

int Remove(const char* name, const std::string& uid, const std::string& source, const std::string& fingerprint) {
  const ItemStore* store = Load(name);
  if (store == nullptr) return LoadError;
  StoredItem item;
  item.uid = uid;
  item.source = source;
  item.fingerprint = fingerprint;
  std::string failure;
  const RemoveOutcome outcome = store->removeItem(item, &failure);
  Print("outcome", RemoveOutcomeNames[static_cast<int>(outcome)]);
  Print("failure", failure);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "save" && argc == 5) return Save(argv[2], argv[3], argv[4]);
  if (command == "remove" && argc == 6) return Remove(argv[2], argv[3], argv[4], argv[5]);
  std::fputs(Usage, stderr);
  return UsageError;
}
