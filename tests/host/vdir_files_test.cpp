// Item files written whole under their UID, never replacing one another and never named by
// anything but a safe UID; a failure told with its path; the name a collection shows.
#include "host/vdir_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/calendar_files.h"

namespace {

using Names = std::vector<std::string>;

class ItemFileTest : public ::testing::Test {
 protected:
  // Each test starts from a fresh scratch data home with the calendar collection already made.
  void SetUp() override { std::filesystem::create_directories(collection_); }

  ScopedDataHome home_;
  // Members are initialised in declaration order, so home_ must stay above collection_, which is
  // derived from it.
  const std::string collection_ = home_.Collection("calendar");
  std::string failure_;
};

TEST_F(ItemFileTest, WrittenWholeUnderItsUid) {
  const std::string uid = "0b5c3a6e-7f1d-4c2b-9a8e-3d4f5a6b7c8d";
  ASSERT_TRUE(WriteItemFile(collection_, uid, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", &failure_)) << failure_;
  EXPECT_EQ(failure_, "");
  EXPECT_EQ(DirectoryEntries(collection_), Names{uid + ".ics"});
  EXPECT_EQ(ReadWholeFile(collection_ + "/" + uid + ".ics"), "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
  // Item files are private to the user, whatever the process umask would give.
  EXPECT_EQ(ModeOf(collection_ + "/" + uid + ".ics"), 0600u);
}

TEST_F(ItemFileTest, AnExistingFileIsNeverReplaced) {
  ASSERT_TRUE(WriteItemFile(collection_, "fixed-uid", "first", &failure_));
  EXPECT_FALSE(WriteItemFile(collection_, "fixed-uid", "second", &failure_));
  EXPECT_EQ(failure_, collection_ + "/fixed-uid.ics: File exists");
  EXPECT_EQ(ReadWholeFile(collection_ + "/fixed-uid.ics"), "first");
  // The refused write leaves neither its content nor any temporary file beside the first one.
  EXPECT_EQ(DirectoryEntries(collection_), Names{"fixed-uid.ics"}) << "no temporary left";
}

TEST_F(ItemFileTest, UnsafeUidsAreRefused) {
  const char* uids[] = {"", ".", "..", ".hidden", "../escape", "a/b", "a b", "ä", "a\\b", "a:b"};
  for (const char* uid : uids) {
    EXPECT_FALSE(WriteItemFile(collection_, uid, "x", &failure_)) << uid;
    EXPECT_EQ(failure_, "") << uid << ": no file, so no file's reason";
  }
  EXPECT_TRUE(WriteItemFile(collection_, "A-z_0.9+", "x", &failure_));
  EXPECT_EQ(DirectoryEntries(collection_), Names{"A-z_0.9+.ics"});
  // Nothing is written outside the collection: the data home still holds only the quillmark
  // directory the fixture made.
  EXPECT_EQ(DirectoryEntries(home_.path()), Names{"quillmark"});
}

TEST_F(ItemFileTest, AMissingDirectoryLeavesNothing) {
  std::filesystem::remove_all(collection_);
  EXPECT_FALSE(WriteItemFile(collection_, "item", "x", &failure_));
  // A write into a missing directory does not create it; the failure names the directory, not the
  // item file.
  EXPECT_FALSE(std::filesystem::exists(collection_));
  EXPECT_EQ(failure_, collection_ + ": No such file or directory");
}

TEST(CollectionShownNameTest, TheDisplayNameElseTheFolder) {
  ScopedDataHome home;
  const std::string collection = home.path() + "/work";
  std::filesystem::create_directory(collection);
  struct Case {
    const char* displayName;  // null: no file
    const char* shown;
  };
  // An empty or blank displayname falls back to the folder's name, and a trailing CR LF is trimmed
  // from a real one.
  const Case cases[] = {
      {nullptr, "work"}, {"", "work"}, {" \n", "work"}, {"Personal", "Personal"}, {"仕事\r\n", "仕事"},
  };
  for (const Case& row : cases) {
    // Removed before each case so that a null row really has no file, even after a row that wrote
    // one.
    std::filesystem::remove(collection + "/displayname");
    if (row.displayName != nullptr) std::ofstream(collection + "/displayname") << row.displayName;
    EXPECT_EQ(CollectionShownName(collection), row.shown) << (row.displayName ? row.displayName : "(none)");
    // A trailing slash still yields the last folder, for example ".../work/" shows "work".
    EXPECT_EQ(CollectionShownName(collection + "/"), row.shown) << "with a trailing slash";
  }
}

}  // namespace
