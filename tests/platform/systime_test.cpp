// The clock seam: a local time source replaces the clock, and null gives the real one back.
#include "platform/systime.h"

#include <gtest/gtest.h>

namespace {

void FixedTime(SYSTEMTIME* now) { *now = SYSTEMTIME{1999, 12, 5, 31, 23, 59, 58, 999}; }

TEST(LocalTimeSourceTest, SourceReplacesAndNullRestoresTheClock) {
  SetLocalTimeSource(FixedTime);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  EXPECT_EQ(now.wYear, 1999);
  EXPECT_EQ(now.wMonth, 12);
  EXPECT_EQ(now.wDayOfWeek, 5);
  EXPECT_EQ(now.wDay, 31);
  EXPECT_EQ(now.wHour, 23);
  EXPECT_EQ(now.wMinute, 59);
  EXPECT_EQ(now.wSecond, 58);
  EXPECT_EQ(now.wMilliseconds, 999);

  SetLocalTimeSource(nullptr);
  GetLocalTime(&now);
  EXPECT_GE(now.wYear, 2024);  // the real clock again
  EXPECT_GE(now.wMonth, 1);
  EXPECT_LE(now.wMonth, 12);
  EXPECT_GE(now.wDay, 1);
  EXPECT_LE(now.wDay, 31);
  EXPECT_LE(now.wDayOfWeek, 6);
  EXPECT_LE(now.wHour, 23);
  EXPECT_LE(now.wMinute, 59);
  EXPECT_LE(now.wSecond, 59);
  EXPECT_LE(now.wMilliseconds, 999);
}

}  // namespace
