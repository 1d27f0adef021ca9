// The host's file primitives: private folders made with their parents and no further than the
// home, new files written whole and never over another, and the descriptor's one owner.
#include "host/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/calendar_files.h"

namespace {

using Names = std::vector<std::string>;

TEST(MakePrivateDirectoriesTest, MadeWithTheirParentsUpToTheHome) {
  struct Case {
    const char* name;
    const char* path;     // below the scratch directory
    const char* home;     // below it; null: no bound
    const char* file;     // a file made first; null: none
    Names made;           // what was made, shallowest first, below the scratch directory
    const char* failure;  // below the scratch directory, then ": " and the reason; null: made
  };
  const Case cases[] = {
      {"all missing, no bound", "/a/b/c", nullptr, nullptr, {"/a", "/a/b", "/a/b/c"}, nullptr},
      {"below an existing home",
       "/home/.local/state/q",
       "/home",
       "/home/keep",
       {"/home/.local", "/home/.local/state", "/home/.local/state/q"},
       nullptr},
      {"there already", "", nullptr, nullptr, {}, nullptr},
      {"the home missing", "/home/.local", "/home", nullptr, {}, "/home: No such file or directory"},
      {"a file in the way", "/f/b", nullptr, "/f", {}, "/f: Not a directory"},
      {"a file where the folder goes", "/a/f", nullptr, "/a/f", {}, "/a/f: Not a directory"},
  };
  for (const Case& c : cases) {
    ScopedDataHome scratch;
    const std::string root = scratch.path();
    if (c.file != nullptr) {
      std::filesystem::create_directories(std::filesystem::path(root + c.file).parent_path());
      std::ofstream(root + c.file) << "in the way";
    }
    std::vector<MadeDirectory> made;
    std::string failure;
    const bool done = MakePrivateDirectories(root + c.path, c.home ? root + c.home : "", &made, &failure);
    EXPECT_EQ(done, c.failure == nullptr) << c.name;
    EXPECT_EQ(failure, c.failure ? root + c.failure : "") << c.name;
    Names madeNames;
    for (const MadeDirectory& directory : made) {
      madeNames.push_back(directory.path.substr(root.size()));
      EXPECT_EQ(ModeOf(directory.path), 0700u) << c.name << ": " << directory.path;
      EXPECT_TRUE(S_ISDIR(directory.status.st_mode)) << c.name << ": its identity";
    }
    EXPECT_EQ(madeNames, c.made) << c.name;
  }
}

// A new file is whole or absent, never over another, and leaves no temporary, with or without
// unnamed files.
TEST(WriteNewFileTest, WholeAndNeverOverAnother) {
  for (const bool unnamed : {true, false}) {
    SetUnnamedFiles(unnamed);
    ScopedDataHome scratch;
    const std::string folder = scratch.path();
    struct stat identity {};
    EXPECT_EQ(WriteNewFile(folder, "name", "content", &identity), 0) << unnamed;
    EXPECT_EQ(ReadWholeFile(folder + "/name"), "content") << unnamed;
    EXPECT_EQ(ModeOf(folder + "/name"), 0600u) << unnamed;
    struct stat named {};
    ASSERT_EQ(stat((folder + "/name").c_str(), &named), 0);
    EXPECT_EQ(identity.st_ino, named.st_ino) << unnamed << ": the identity of the file written";
    EXPECT_EQ(WriteNewFile(folder, "name", "other"), EEXIST) << unnamed;
    EXPECT_EQ(ReadWholeFile(folder + "/name"), "content") << unnamed;
    EXPECT_EQ(DirectoryEntries(folder), Names{"name"}) << unnamed << ": no temporary left";
    EXPECT_EQ(WriteNewFile(folder + "/missing", "name", "content"), ENOENT) << unnamed;
  }
  SetUnnamedFiles(true);
}

TEST(DescriptorTest, OneOwnerClosesOnce) {
  Descriptor first(open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int fd = first.fd;
  ASSERT_GE(fd, 0);
  Descriptor second(std::move(first));
  EXPECT_EQ(first.fd, -1);
  EXPECT_EQ(second.fd, fd);
  Descriptor third;
  third = std::move(second);
  EXPECT_EQ(third.fd, fd);
  EXPECT_EQ(third.release(), fd);
  EXPECT_EQ(third.fd, -1);
  EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC) << "released, not closed";
  Descriptor last(fd);
  EXPECT_EQ(last.Close(), 0);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "closed";
  EXPECT_EQ(last.Close(), 0) << "a second close does nothing";
}

}  // namespace
