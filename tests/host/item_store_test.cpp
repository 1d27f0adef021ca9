// The stores' loader: which store a collection names, and the real modules loaded from the build
// tree as the tool loads them (with the tests' linked stores set aside).
#include "host/item_store.h"

#include <gtest/gtest.h>

#include "support/calendar_files.h"
#include "support/linked_stores.h"

namespace {

struct CollectionCase {
  const char* collection;
  const char* store;
  const char* storeCollection;
};

const CollectionCase CollectionCases[] = {
    {"eds:", "eds", ""},
    {"eds:Work", "eds", "Work"},
    {"eds:仕事:2", "eds", "仕事:2"},
    {"akonadi:", "akonadi", ""},
    {"akonadi:Personal", "akonadi", "Personal"},
    {"akonadi:42", "akonadi", "42"},
    {"/home/u/calendars/eds:x", "vdir", "/home/u/calendars/eds:x"},
    {"/home/u/akonadi:x", "vdir", "/home/u/akonadi:x"},
    {"", "vdir", ""},  // the default collection
};

TEST(ItemStoreTest, TheCollectionNamesItsStore) {
  for (const CollectionCase& c : CollectionCases) {
    std::string storeCollection;
    EXPECT_STREQ(StoreOfCollection(c.collection, &storeCollection), c.store) << c.collection;
    EXPECT_EQ(storeCollection, c.storeCollection) << c.collection;
  }
}

class StoreModuleTest : public ::testing::Test {
 protected:
  StoreModuleTest() { SetItemStoreSource(nullptr); }
  ~StoreModuleTest() override { SetItemStoreSource(LinkedStore); }
};

TEST_F(StoreModuleTest, TheBuiltModulesLoadOnce) {
  std::string failure;
  const ItemStore* vdir = LoadItemStore("vdir", &failure);
  ASSERT_NE(vdir, nullptr) << failure;
  EXPECT_EQ(vdir->version, ItemStoreVersion);
  EXPECT_EQ(LoadItemStore("vdir", &failure), vdir) << "kept, not loaded again";
  const ItemStore* eds = LoadItemStore("eds", &failure);
  ASSERT_NE(eds, nullptr) << failure;
  EXPECT_NE(eds, vdir);
}

TEST_F(StoreModuleTest, AMissingModuleIsAFailureWithItsReason) {
  std::string failure;
  EXPECT_EQ(LoadItemStore("caldav", &failure), nullptr);
  EXPECT_TRUE(failure.ends_with("/caldav.so: cannot open shared object file: No such file or directory")) << failure;
}

// A save and then a removal in one process, with no session bus to reach: both fail with the
// store's reason, and the process lives on (GLib aborts a process that sets its log writer twice).
TEST_F(StoreModuleTest, TheEdsModuleSavesAndRemovesInOneProcess) {
  const ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  const ScopedDataHome home;  // a runtime directory without a bus socket in it
  const ScopedVariable runtime("XDG_RUNTIME_DIR", home.path().c_str());
  std::string failure;
  const ItemStore* eds = LoadItemStore("eds", &failure);
  ASSERT_NE(eds, nullptr) << failure;
  const std::string noBus = "evolution-data-server: no session bus (DBUS_SESSION_BUS_ADDRESS is not set)";
  const TodoRecord todo{
      "u-1",       UtcInstant(CivilTime{2024, 6, 10, 5, 6, 7}), u"Report", std::nullopt, CivilTime{2024, 6, 15},
      std::nullopt};
  StoredItem stored;
  EXPECT_EQ(eds->saveTodo(todo, "", &stored, &failure), StoreOutcome::Failed);
  EXPECT_EQ(failure, noBus);
  EXPECT_EQ(eds->removeItem({"u-1", "eds:", "system-task-list", "", "Personal", "x"}, &failure), RemoveOutcome::Failed);
  EXPECT_EQ(failure, noBus);
  ItemNow now;
  EXPECT_EQ(eds->checkItem({"u-1", "eds:", "system-task-list", "", "Personal", "x"}, &now, &failure),
            ItemState::Failed);
  EXPECT_EQ(failure, noBus);
}

}  // namespace

#ifdef QM_AKONADI_MODULE
// The same for Akonadi's module: without a session bus every call fails before Akonadi is asked
// (no application object is made), and the process lives on.
TEST_F(StoreModuleTest, TheAkonadiModuleSavesChecksAndRemovesWithoutABus) {
  const ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  const ScopedDataHome home;
  const ScopedVariable runtime("XDG_RUNTIME_DIR", home.path().c_str());
  std::string failure;
  const ItemStore* akonadi = LoadItemStore("akonadi", &failure);
  ASSERT_NE(akonadi, nullptr) << failure;
  EXPECT_EQ(akonadi->version, ItemStoreVersion);
  const std::string noBus = "akonadi: no session bus (DBUS_SESSION_BUS_ADDRESS is not set)";
  const EventRecord event{"u-2",
                          UtcInstant(CivilTime{2024, 6, 10}),
                          u"Meeting",
                          u"",
                          false,
                          CivilTime{2024, 6, 12, 14, 30},
                          CivilTime{2024, 6, 12, 16},
                          15};
  StoredItem stored;
  EXPECT_EQ(akonadi->saveEvent(event, "Asia/Tokyo", "", &stored, &failure), StoreOutcome::Failed);
  EXPECT_EQ(failure, noBus);
  const StoredItem item{"u-2", "", "6/42", "", "Personal", std::string(64, 'a')};
  EXPECT_EQ(akonadi->removeItem(item, &failure), RemoveOutcome::Failed);
  EXPECT_EQ(failure, noBus);
  ItemNow now;
  EXPECT_EQ(akonadi->checkItem(item, &now, &failure), ItemState::Failed);
  EXPECT_EQ(failure, noBus);
}
#endif
