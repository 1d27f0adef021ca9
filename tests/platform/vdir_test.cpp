// The store's files: where the collections go and how they are made, and item files written
// whole, never replacing one another and never named by anything but a safe UID.
#include "platform/vdir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/calendar_files.h"

namespace {

using Names = std::vector<std::string>;

// Keeps the permission bits and the setuid, setgid and sticky bits, and drops the file-type bits,
// so a directory compares equal to a plain value such as 0700. A failed stat is reported, and the
// zeroed mode is still returned, so the caller's comparison fails as well.
mode_t ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// A fresh data home must get the store directory and both collections at mode 0700, each with a
// displayname file holding its default name.
TEST(VdirCollectionsTest, MadeUnderTheDataHomeWithTheirNames) {
  ScopedDataHome home;
  VdirCollections collections;
  ASSERT_TRUE(OpenCollections(&collections));
  EXPECT_EQ(collections.calendar, home.Collection("calendar"));
  EXPECT_EQ(collections.tasks, home.Collection("tasks"));
  EXPECT_EQ(ModeOf(home.path() + "/quillmark"), 0700u);
  EXPECT_EQ(ModeOf(collections.calendar), 0700u);
  EXPECT_EQ(ModeOf(collections.tasks), 0700u);
  EXPECT_EQ(ReadWholeFile(collections.calendar + "/displayname"), "Quillmark calendar");
  EXPECT_EQ(ReadWholeFile(collections.tasks + "/displayname"), "Quillmark tasks");
  // A new calendar collection holds the displayname file and nothing else.
  EXPECT_EQ(DirectoryEntries(collections.calendar), Names{"displayname"});
}

TEST(VdirCollectionsTest, ExistingCollectionsAndNamesAreKept) {
  ScopedDataHome home;
  std::filesystem::create_directories(home.Collection("calendar"));
  // Mode 0750 is set before the open. The open must leave it as found and not force the directory
  // private.
  std::filesystem::permissions(home.Collection("calendar"), std::filesystem::perms(0750));
  // A name the user has set is already in place, and opening must not write the default over it.
  std::ofstream(home.Collection("calendar") + "/displayname") << "Work";
  VdirCollections collections;
  ASSERT_TRUE(OpenCollections(&collections));
  EXPECT_EQ(ModeOf(collections.calendar), 0750u);
  EXPECT_EQ(ReadWholeFile(collections.calendar + "/displayname"), "Work");
  // Opening an existing store a second time must succeed. The tasks collection still holds only
  // its displayname.
  ASSERT_TRUE(OpenCollections(&collections));  // a second run changes nothing
  EXPECT_EQ(DirectoryEntries(collections.tasks), Names{"displayname"});
}

// Each of unset, empty and relative XDG_DATA_HOME must fall back to HOME/.local/share. The first
// pass creates the whole chain below HOME, and later passes find it in place.
TEST(VdirCollectionsTest, HomeWhenTheDataHomeIsUnsetOrRelative) {
  ScopedDataHome scratch;
  const std::string home = scratch.path() + "/home";
  ScopedVariable homeVariable("HOME", home.c_str());
  const char* dataHomes[] = {nullptr, "", "relative/share"};
  for (const char* dataHome : dataHomes) {
    ScopedVariable dataHomeVariable("XDG_DATA_HOME", dataHome);
    VdirCollections collections;
    ASSERT_TRUE(OpenCollections(&collections)) << (dataHome ? dataHome : "unset");
    EXPECT_EQ(collections.calendar, home + "/.local/share/quillmark/calendar");
  }
  // .local did not exist under the scratch HOME, so its mode shows how the open creates missing
  // parents.
  EXPECT_EQ(ModeOf(home + "/.local"), 0700u);  // missing parents are made private too
}

// With neither XDG_DATA_HOME nor HOME set, there is no base to build on. The inner block restores
// both variables when it ends, so the second case runs against the scratch data home again.
TEST(VdirCollectionsTest, FailsWithoutAUsableDirectory) {
  ScopedDataHome home;
  {
    ScopedVariable dataHome("XDG_DATA_HOME", nullptr);
    ScopedVariable noHome("HOME", nullptr);
    VdirCollections collections;
    EXPECT_FALSE(OpenCollections(&collections)) << "no HOME";
  }
  // A regular file at the store's own path means the directory can be neither found nor made.
  std::ofstream(home.path() + "/quillmark") << "a file where the directory belongs";
  VdirCollections collections;
  EXPECT_FALSE(OpenCollections(&collections)) << "a file in the way";
}

// Every call returns the same UID, so the second write in a test aims at a file that already
// exists.
std::string FixedUid() { return "fixed-uid"; }

// Opens the collections before each test. TearDown restores the real UID source, so a fixed source
// set by one test never reaches the next.
class ItemFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(OpenCollections(&collections_)); }
  void TearDown() override { SetUidSource(nullptr); }

  // Declared before collections_, so the scratch data home exists before SetUp opens the
  // collections under it.
  ScopedDataHome home_;
  VdirCollections collections_;
};

TEST_F(ItemFileTest, WrittenWholeUnderItsUid) {
  const std::string uid = NewUid();
  // A generated UID is 36 units of lower-case hex digits and hyphens, so it passes the UID check
  // and names a file directly.
  EXPECT_EQ(uid.size(), 36u);
  EXPECT_EQ(uid.find_first_not_of("0123456789abcdef-"), std::string::npos) << uid;
  ASSERT_TRUE(WriteItemFile(collections_.calendar, uid, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"));
  Names expected{uid + ".ics", "displayname"};
  std::sort(expected.begin(), expected.end());  // the UID is random: either name may sort first
  EXPECT_EQ(DirectoryEntries(collections_.calendar), expected);
  EXPECT_EQ(ReadWholeFile(collections_.calendar + "/" + uid + ".ics"), "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
  // The item file is private to its owner, like the directories around it.
  EXPECT_EQ(ModeOf(collections_.calendar + "/" + uid + ".ics"), 0600u);
}

TEST_F(ItemFileTest, AnExistingFileIsNeverReplaced) {
  SetUidSource(FixedUid);
  ASSERT_TRUE(WriteItemFile(collections_.calendar, NewUid(), "first"));
  // The second write aims at the same name. It must fail and keep the first file's content rather
  // than overwrite it.
  EXPECT_FALSE(WriteItemFile(collections_.calendar, NewUid(), "second"));
  EXPECT_EQ(ReadWholeFile(collections_.calendar + "/fixed-uid.ics"), "first");
  EXPECT_EQ(DirectoryEntries(collections_.calendar), (Names{"displayname", "fixed-uid.ics"})) << "no temporary left";
}

// Refused: the empty name, dot names, a leading dot, path separators of either kind, a space, a
// non-ASCII letter and a colon. The name accepted next shows the allowed set: letters of both
// cases, digits, and hyphen, underscore, dot and plus inside the name.
TEST_F(ItemFileTest, UnsafeUidsAreRefused) {
  const char* uids[] = {"", ".", "..", ".hidden", "../escape", "a/b", "a b", "ä", "a\\b", "a:b"};
  for (const char* uid : uids) EXPECT_FALSE(WriteItemFile(collections_.calendar, uid, "x")) << uid;
  EXPECT_TRUE(WriteItemFile(collections_.calendar, "A-z_0.9+", "x"));
  EXPECT_EQ(DirectoryEntries(collections_.calendar), (Names{"A-z_0.9+.ics", "displayname"}));
  // No refused UID leaves a file anywhere in the data home, including through a path such as
  // "../escape".
  EXPECT_EQ(DirectoryEntries(home_.path()), Names{"quillmark"});
}

// Writing into a collection that no longer exists must fail without recreating the directory.
TEST_F(ItemFileTest, AMissingDirectoryLeavesNothing) {
  std::filesystem::remove_all(collections_.calendar);
  EXPECT_FALSE(WriteItemFile(collections_.calendar, NewUid(), "x"));
  EXPECT_FALSE(std::filesystem::exists(collections_.calendar));
}

}  // namespace
