// The program's files found from the running binary: here the test binary in the build tree,
// where the icon is the build tree's copy beside it.
#include "host/program_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

TEST(ProgramFilesTest, TheBinaryDirectoryEndsInASlash) {
  const std::string directory = BinaryDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(directory.front(), '/');
  EXPECT_EQ(directory.back(), '/');
}

TEST(ProgramFilesTest, TheIconIsTheBuildTreesCopyBesideTheBinary) {
  const std::string icon = ProgramIconPath();
  EXPECT_EQ(icon, BinaryDirectory() + "icons/quillmark.svg");
  std::ifstream file(icon);
  std::string first;
  std::getline(file, first);
  EXPECT_TRUE(first.starts_with("<?xml") || first.starts_with("<svg")) << icon << ": " << first;
}

}  // namespace
