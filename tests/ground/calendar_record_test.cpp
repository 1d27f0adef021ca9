// The calendar record: its ordering, the one of date-times, and the record of the C library's
// broken-down time.
#include "ground/calendar_record.h"

#include <cstdint>
#include <ctime>

#include <gtest/gtest.h>

#include "support/system_time.h"

namespace {

// The one ordering of date-times: the first differing field decides, down to the precision asked
// for; day of week and milliseconds never count.
TEST(CompareCivilTest, Table) {
  const struct {
    SYSTEMTIME a, b;
    CivilPrecision precision;
    int order;
  } cases[] = {
      {At(2024, 6, 10, 14, 0), At(2024, 6, 10, 13, 59), CivilPrecision::Minute, 1},
      {At(2023, 12, 31, 23, 59), At(2024, 1, 1), CivilPrecision::Minute, -1},  // the year decides first
      {At(2024, 6, 10, 23, 59, 59), At(2024, 6, 10), CivilPrecision::Day, 0},
      {At(2024, 6, 9, 23, 59), At(2024, 6, 10), CivilPrecision::Day, -1},
      {At(2024, 6, 10, 14, 0, 1), At(2024, 6, 10, 14, 0, 0), CivilPrecision::Minute, 0},
      {At(2024, 6, 10, 14, 0, 1), At(2024, 6, 10, 14, 0, 0), CivilPrecision::Second, 1},
      {SYSTEMTIME{2024, 6, 1, 10, 14, 0, 0, 0}, SYSTEMTIME{2024, 6, 5, 10, 14, 0, 0, 999}, CivilPrecision::Second, 0},
      {At(2024, 13, 0), At(2024, 12, 31), CivilPrecision::Day, 1},  // fields as they are, not normalised
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareCivil(c.a, c.b, c.precision), c.order)
        << SystemTimeText(c.a) << " against " << SystemTimeText(c.b) << ", precision " << int(c.precision);
    EXPECT_EQ(CompareCivil(c.b, c.a, c.precision), -c.order)
        << SystemTimeText(c.b) << " against " << SystemTimeText(c.a);
  }
}

// The broken-down time's fields as they are; day of week and milliseconds 0.
TEST(FromCalendarFieldsTest, CopiesTheFields) {
  std::tm fields{};
  fields.tm_year = 124;
  fields.tm_mon = 5;
  fields.tm_mday = 10;
  fields.tm_hour = 14;
  fields.tm_min = 25;
  fields.tm_sec = 60;  // a leap second stays
  fields.tm_wday = 1;
  EXPECT_EQ(SystemTimeText(FromCalendarFields(fields)), SystemTimeText(At(2024, 6, 10, 14, 25, 60)));
}

}  // namespace
