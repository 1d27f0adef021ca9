// New UIDs: random version 4 UUIDs in lower case, unless the test seam gives one.
#include "host/item_uid.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ItemUidTest, ARandomVersion4Uuid) {
  const std::string uid = NewUid();
  ASSERT_EQ(uid.size(), 36u) << uid;
  EXPECT_EQ(uid.find_first_not_of("0123456789abcdef-"), std::string::npos) << uid;
  for (size_t dash : {8, 13, 18, 23}) EXPECT_EQ(uid[dash], '-') << uid;
  EXPECT_EQ(uid[14], '4') << uid << ": the version";
  EXPECT_NE(std::string("89ab").find(uid[19]), std::string::npos) << uid << ": the variant";
}

std::string FixedUid() { return "fixed-uid"; }

TEST(ItemUidTest, TheSeamGivesItsOwn) {
  SetUidSource(FixedUid);
  EXPECT_EQ(NewUid(), "fixed-uid");
  SetUidSource(nullptr);
  EXPECT_EQ(NewUid().size(), 36u);
}

}  // namespace
