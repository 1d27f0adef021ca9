// The shared text rules: set values, absolute paths, trailing slashes, blanks at the ends.
#include "ground/text_rules.h"

#include <gtest/gtest.h>

namespace {

// IsSet asks only for a non-null, non-empty text, so a lone space counts as set; IsAbsolutePath
// needs a leading slash and does not expand "~".
TEST(TextRulesTest, SetAndAbsolute) {
  EXPECT_FALSE(IsSet(nullptr));
  EXPECT_FALSE(IsSet(""));
  EXPECT_TRUE(IsSet(" "));
  EXPECT_FALSE(IsAbsolutePath(nullptr));
  EXPECT_FALSE(IsAbsolutePath(""));
  EXPECT_FALSE(IsAbsolutePath("~/calendars"));
  EXPECT_FALSE(IsAbsolutePath("relative/"));
  EXPECT_TRUE(IsAbsolutePath("/"));
  EXPECT_TRUE(IsAbsolutePath("/home/u"));
}

TEST(TextRulesTest, WithoutTrailingSlashes) {
  const struct {
    const char* path;
    const char* stripped;
  } cases[] = {
      {"/home/u/", "/home/u"}, {"/home/u///", "/home/u"}, {"/home/u", "/home/u"}, {"/", "/"}, {"///", "/"}, {"", ""},
      {"//a//b//", "//a//b"},  // inner slashes stay
  };
  // Only the trailing run of slashes goes, and a path made only of slashes keeps one as the root;
  // the empty path stays empty.
  for (const auto& c : cases) EXPECT_EQ(WithoutTrailingSlashes(c.path), c.stripped) << c.path;
}

TEST(TextRulesTest, ParentDirectory) {
  const struct {
    const char* path;
    const char* parent;
  } cases[] = {
      {"/home/u/state", "/home/u"},
      {"/home//u", "/home"},
      {"/home", "/"},
      {"/", "/"},
  };
  // A doubled slash before the last component goes with it, and the root is its own parent.
  for (const auto& c : cases) EXPECT_EQ(ParentDirectory(c.path), c.parent) << c.path;
}

TEST(TextRulesTest, TrimBlanks) {
  const struct {
    const char* text;
    const char* trimmed;
  } cases[] = {
      {"Asia/Tokyo", "Asia/Tokyo"}, {" \tAsia/Tokyo\r", "Asia/Tokyo"}, {"a b", "a b"}, {" \t\r ", ""}, {"", ""},
      {"\nx\n", "\nx\n"},  // line feeds are no blanks
  };
  // Only spaces, tabs and carriage returns are trimmed at the ends; line feeds stay, and so does
  // U+3000 in the UTF-16 form.
  for (const auto& c : cases) EXPECT_EQ(TrimBlanks(std::string_view(c.text)), c.trimmed) << c.text;
  EXPECT_EQ(TrimBlanks(std::u16string_view(u" \u306F\u3044\t")), u"\u306F\u3044");
  EXPECT_EQ(TrimBlanks(std::u16string_view(u"\u3000y\u3000")), u"\u3000y\u3000");  // folded to a space first by callers
}

}  // namespace
