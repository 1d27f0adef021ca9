// The vdir store through its table: what a save says of the item it wrote, what a check says of it
// later, and removing it again only while it is still what was written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "modules/linked_stores.h"
#include "support/calendar_files.h"

namespace {

using Names = std::vector<std::string>;

// SHA-256 of "abc" (FIPS 180-2, appendix B.1).
constexpr char AbcFingerprint[] = "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

class VdirStoreTest : public ::testing::Test {
 protected:
  VdirStoreTest() : collection_(home_.path() + "/work") { std::filesystem::create_directory(collection_); }

  // An item file written by hand, described as a save would describe it.
  StoredItem Written(const std::string& uid, const std::string& content) {
    std::ofstream(collection_ + "/" + uid + ".ics") << content;
    return {uid, collection_, collection_, collection_ + "/" + uid + ".ics", "work", AbcFingerprint};
  }

  ScopedDataHome home_;
  std::string collection_;
  const ItemStore& store_ = *VdirItemStore();
};

TEST_F(VdirStoreTest, ASaveDescribesTheItemItWrote) {
  const Instant stamp = UtcInstant(CivilTime{2024, 6, 10, 5, 6, 7});
  const EventRecord event{
      "u-1", stamp, u"Meeting", u"Room3", false, CivilTime{2024, 6, 12, 14, 30}, CivilTime{2024, 6, 12, 16, 0}, -1};
  StoredItem stored;
  std::string failure;
  ASSERT_EQ(store_.saveEvent(event, "", collection_, &stored, &failure), StoreOutcome::Stored) << failure;
  EXPECT_EQ(stored.uid, "u-1");
  EXPECT_EQ(stored.collection, collection_);
  EXPECT_EQ(stored.source, collection_);
  EXPECT_EQ(stored.file, collection_ + "/u-1.ics");
  EXPECT_EQ(stored.shownName, "work") << "no displayname: the folder's name";
  const std::string file = ReadWholeFile(stored.file);
  ASSERT_FALSE(file.empty());

  // The same bytes hand-written under another UID carry the same fingerprint: it is the content's.
  StoredItem copy = Written("copy", file);
  copy.fingerprint = stored.fingerprint;
  EXPECT_EQ(store_.removeItem(copy, &failure), RemoveOutcome::Removed) << failure;

  const TodoRecord todo{"u-2", stamp, u"Report", std::nullopt, CivilTime{2024, 6, 15}, std::nullopt};
  std::ofstream(collection_ + "/displayname") << "  Work tasks\n";
  ASSERT_EQ(store_.saveTodo(todo, collection_, &stored, &failure), StoreOutcome::Stored) << failure;
  EXPECT_EQ(stored.shownName, "Work tasks") << "the displayname without the blanks around it";
  EXPECT_NE(stored.fingerprint, copy.fingerprint);
  EXPECT_TRUE(stored.fingerprint.starts_with("sha256:")) << stored.fingerprint;
  EXPECT_EQ(stored.fingerprint.size(), 7u + 64u);
}

TEST_F(VdirStoreTest, RemovedOnlyWhileUnchanged) {
  struct Case {
    const char* name;
    const char* content;  // what the file holds when removing; null: no file
    RemoveOutcome outcome;
    bool kept;
  };
  const Case cases[] = {
      {"unchanged", "abc", RemoveOutcome::Removed, false},       {"edited since", "abd", RemoveOutcome::Changed, true},
      {"grown since", "abc\r\n", RemoveOutcome::Changed, true},  {"emptied since", "", RemoveOutcome::Changed, true},
      {"deleted since", nullptr, RemoveOutcome::Missing, false},
  };
  for (const Case& row : cases) {
    StoredItem item = Written("item", row.content != nullptr ? row.content : "");
    if (row.content == nullptr) std::filesystem::remove(item.file);
    std::string failure = "old";
    EXPECT_EQ(store_.removeItem(item, &failure), row.outcome) << row.name;
    EXPECT_EQ(failure, "") << row.name;
    EXPECT_EQ(std::filesystem::exists(item.file), row.kept) << row.name;
    if (row.kept) {
      EXPECT_EQ(ReadWholeFile(item.file), row.content) << row.name;
    }
    std::filesystem::remove(item.file);
    EXPECT_EQ(DirectoryEntries(collection_), Names{}) << row.name << ": nothing else made or left";
  }
}

TEST_F(VdirStoreTest, WhatCannotBeRemovedSaysWhy) {
  StoredItem item = Written("item", "abc");
  std::string failure;

  StoredItem unsafe = item;
  unsafe.uid = "../work/item";
  EXPECT_EQ(store_.removeItem(unsafe, &failure), RemoveOutcome::Failed);
  EXPECT_EQ(failure, collection_ + ": not an item of this store (UID \"../work/item\")");

  StoredItem inAFile = item;
  inAFile.source = item.file;  // a collection that is no directory
  EXPECT_EQ(store_.removeItem(inAFile, &failure), RemoveOutcome::Failed);
  EXPECT_EQ(failure, item.file + ": Not a directory");
  EXPECT_EQ(ReadWholeFile(item.file), "abc") << "nothing removed";
  ItemNow now;
  EXPECT_EQ(store_.checkItem(inAFile, &now, &failure), ItemState::Failed);
  EXPECT_EQ(failure, item.file + ": Not a directory");
  EXPECT_EQ(store_.checkItem(unsafe, &now, &failure), ItemState::Failed);
  EXPECT_EQ(failure, collection_ + ": not an item of this store (UID \"../work/item\")");

  // A FIFO under the item's name is refused at once, never waited on.
  std::filesystem::remove(item.file);
  ASSERT_EQ(mkfifo(item.file.c_str(), 0600), 0);
  EXPECT_EQ(store_.checkItem(item, &now, &failure), ItemState::Failed);
  EXPECT_EQ(failure, item.file + " is not a regular file");
  EXPECT_EQ(store_.removeItem(item, &failure), RemoveOutcome::Failed);
  EXPECT_TRUE(std::filesystem::is_fifo(item.file)) << "nothing removed";
}

// Checking says what the store holds now, and removes nothing: an item changed since is shown as it
// is now (its summary and start, a task's due date when it has no start).
TEST_F(VdirStoreTest, CheckedWithoutRemoving) {
  struct Case {
    const char* name;
    const char* content;  // null: no file
    ItemState state;
    const char* subject;  // what *now says on Changed
    const char* start;
  };
  const Case cases[] = {
      {"unchanged", "abc", ItemState::AsStored, "", ""},
      {"deleted since", nullptr, ItemState::Missing, "", ""},
      {"edited since", "abd", ItemState::Changed, "", ""},
      {"an event edited since",
       "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:item\r\nSUMMARY:Dentist at 9\r\n"
       "DTSTART;TZID=Asia/Tokyo:20271213T090000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
       ItemState::Changed, "Dentist at 9", "2027/12/13 09:00"},
      {"a task edited since",
       "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:item\r\nSUMMARY:報告\r\nDUE;VALUE=DATE:20271220\r\n"
       "END:VTODO\r\nEND:VCALENDAR\r\n",
       ItemState::Changed, "報告", "2027/12/20"},
  };
  for (const Case& row : cases) {
    StoredItem item = Written("item", row.content != nullptr ? row.content : "");
    if (row.content == nullptr) std::filesystem::remove(item.file);
    std::string failure;
    ItemNow now;
    EXPECT_EQ(store_.checkItem(item, &now, &failure), row.state) << row.name;
    EXPECT_EQ(failure, "") << row.name;
    EXPECT_EQ(now.subject, row.subject) << row.name;
    EXPECT_EQ(now.start, row.start) << row.name;
    EXPECT_EQ(std::filesystem::exists(item.file), row.content != nullptr) << row.name << ": nothing removed";
    std::filesystem::remove(item.file);
  }
}

}  // namespace
