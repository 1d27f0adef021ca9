// Item files written whole under their UID, never replacing one another and never named by
// anything but a safe UID; a failure told with its path; the name a collection shows.
#include "modules/vdir_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/calendar_files.h"

namespace {

using Names = std::vector<std::string>;

// Each test gets a fresh data home. SetUp creates the collection directory, and failure_ receives
// the reason for a failed write.
class ItemFileTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(collection_); }

  ScopedDataHome home_;
  // Initialized from home_, so it must stay declared after home_; members are built in declaration
  // order.
  const std::string collection_ = home_.Collection("calendar");
  std::string failure_;
};

TEST_F(ItemFileTest, WrittenWholeUnderItsUid) {
  const std::string uid = "0b5c3a6e-7f1d-4c2b-9a8e-3d4f5a6b7c8d";
  ASSERT_TRUE(WriteItemFile(collection_, uid, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", &failure_)) << failure_;
  EXPECT_EQ(failure_, "");
  EXPECT_EQ(DirectoryEntries(collection_), Names{uid + ".ics"});
  EXPECT_EQ(ReadWholeFile(collection_ + "/" + uid + ".ics"), "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
  // 0600 leaves the item readable and writable by its owner alone.
  EXPECT_EQ(ModeOf(collection_ + "/" + uid + ".ics"), 0600u);
}

TEST_F(ItemFileTest, AnExistingFileIsNeverReplaced) {
  ASSERT_TRUE(WriteItemFile(collection_, "fixed-uid", "first", &failure_));
  // The second write fails and names the path with the system's error text. The first content
  // stays, and no second entry appears.
  EXPECT_FALSE(WriteItemFile(collection_, "fixed-uid", "second", &failure_));
  EXPECT_EQ(failure_, collection_ + "/fixed-uid.ics: File exists");
  EXPECT_EQ(ReadWholeFile(collection_ + "/fixed-uid.ics"), "first");
  EXPECT_EQ(DirectoryEntries(collection_), Names{"fixed-uid.ics"}) << "no temporary left";
}

TEST_F(ItemFileTest, UnsafeUidsAreRefused) {
  // The refused UIDs are empty, dot-led, path separators, a blank, non-ASCII, a backslash and a
  // colon.
  const char* uids[] = {"", ".", "..", ".hidden", "../escape", "a/b", "a b", "ä", "a\\b", "a:b"};
  for (const char* uid : uids) {
    EXPECT_FALSE(WriteItemFile(collection_, uid, "x", &failure_)) << uid;
    // The UID is refused before any file is touched, so no system error text is set.
    EXPECT_EQ(failure_, "") << uid << ": no file, so no file's reason";
  }
  // Letters, digits, '-', '_', '+' and a non-leading '.' are accepted.
  EXPECT_TRUE(WriteItemFile(collection_, "A-z_0.9+", "x", &failure_));
  EXPECT_EQ(DirectoryEntries(collection_), Names{"A-z_0.9+.ics"});
  // Nothing was created beside the data directory, so no refused UID reached the home.
  EXPECT_EQ(DirectoryEntries(home_.path()), Names{"quillmark"});
}

TEST_F(ItemFileTest, AMissingDirectoryLeavesNothing) {
  std::filesystem::remove_all(collection_);
  EXPECT_FALSE(WriteItemFile(collection_, "item", "x", &failure_));
  // The write does not recreate the missing directory.
  EXPECT_FALSE(std::filesystem::exists(collection_));
  EXPECT_EQ(failure_, collection_ + ": No such file or directory");
}

// Removing an item file: only while it holds what was stored and is the very file read. The
// stillAsStored of a row may act as another program would between the read and the removal.
TEST_F(ItemFileTest, RemovedOnlyWhileItIsTheFileStored) {
  struct Row {
    const char* name;
    const char* uid;
    const char* content;  // what <uid>.ics holds first; null: no file
    // Called with the content just read and the opaque path pointer passed to RemoveItemFile; it
    // decides whether that content is still what was stored.
    bool (*stillAsStored)(const std::string& content, const void* path);
    ItemFileRemoval outcome;
    bool left;  // the file is there afterwards
  };
  const auto isStored = [](const std::string& content, const void*) { return content == "stored"; };
  // Puts identical text into a new file via rename. Content alone still matches, so Changed here
  // shows removal also checks that the file is the one read.
  const auto replaceFirst = [](const std::string& content, const void* path) {
    const std::string& file = *static_cast<const std::string*>(path);
    std::ofstream(file + ".new") << "stored";  // the same text, a new file, as editors write
    std::filesystem::rename(file + ".new", file);
    return content == "stored";
  };
  const Row rows[] = {
      {"unchanged", "item", "stored", isStored, ItemFileRemoval::Removed, false},
      {"no file", "item", nullptr, isStored, ItemFileRemoval::Missing, false},
      {"edited", "item", "edited", isStored, ItemFileRemoval::Changed, true},
      {"replaced after the read", "item", "stored", replaceFirst, ItemFileRemoval::Changed, true},
      {"a UID that names no item file", "../item", "stored", isStored, ItemFileRemoval::Failed, false},
  };
  for (const Row& row : rows) {
    const std::string path = collection_ + "/" + row.uid + ".ics";
    // Each row starts with no item file.
    std::filesystem::remove(collection_ + "/item.ics");
    // The Failed row writes no file, since its path would lie outside the collection.
    if (row.content != nullptr && row.outcome != ItemFileRemoval::Failed) std::ofstream(path) << row.content;
    // &path is the void pointer the row callbacks receive.
    EXPECT_EQ(RemoveItemFile(collection_, row.uid, row.stillAsStored, &path, &failure_), row.outcome) << row.name;
    EXPECT_EQ(failure_, "") << row.name;
    EXPECT_EQ(std::filesystem::exists(path), row.left) << row.name;
  }
}

TEST(CollectionShownNameTest, TheDisplayNameElseTheFolder) {
  ScopedDataHome home;
  const std::string collection = home.path() + "/work";
  std::filesystem::create_directory(collection);
  struct Case {
    const char* displayName;  // null: no file
    const char* shown;
  };
  // Empty or blank-only displayname text falls back to the folder name, and the trailing CRLF is
  // trimmed.
  const Case cases[] = {
      {nullptr, "work"}, {"", "work"}, {" \n", "work"}, {"Personal", "Personal"}, {"仕事\r\n", "仕事"},
  };
  for (const Case& row : cases) {
    std::filesystem::remove(collection + "/displayname");
    if (row.displayName != nullptr) std::ofstream(collection + "/displayname") << row.displayName;
    EXPECT_EQ(CollectionShownName(collection), row.shown) << (row.displayName ? row.displayName : "(none)");
    // A trailing slash still yields the last folder name, not an empty one.
    EXPECT_EQ(CollectionShownName(collection + "/"), row.shown) << "with a trailing slash";
  }
}

}  // namespace
