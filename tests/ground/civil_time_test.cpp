// Civil times and instants: seconds from 1970 and back, the ordering of date-times, a time's date
// and day of the week.
#include "ground/civil_time.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/system_time.h"

namespace {

// Seconds from 1970 and back, before the epoch and at the ends of the years the tool writes.
TEST(CivilSecondsTest, Table) {
  const struct {
    CivilTime time;
    int64_t seconds;
  } cases[] = {
      {{1970, 1, 1}, 0},         {{1969, 12, 31, 23, 59, 59}, -1},           {{2024, 3, 31, 2, 30}, 1711852200},
      {{1, 1, 1}, -62135596800}, {{9999, 12, 31, 23, 59, 59}, 253402300799},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SecondsFromCivil(c.time), c.seconds) << CivilText(c.time);
    EXPECT_EQ(CivilText(CivilFromSeconds(c.seconds)), CivilText(c.time)) << c.seconds;
    EXPECT_EQ(CivilText(UtcCivil(UtcInstant(c.time))), CivilText(c.time));
  }
}

// Field by field, year first, down to the second.
TEST(CivilOrderTest, TheFirstDifferingFieldDecides) {
  const CivilTime earlier{2024, 6, 12, 14, 30, 59};
  for (const CivilTime& later :
       {CivilTime{2025, 1, 1}, CivilTime{2024, 7, 1}, CivilTime{2024, 6, 13}, CivilTime{2024, 6, 12, 15},
        CivilTime{2024, 6, 12, 14, 31}, CivilTime{2024, 6, 12, 14, 30, 60}}) {
    EXPECT_LT(earlier, later) << CivilText(later);
    EXPECT_GT(later, earlier) << CivilText(later);
  }
  EXPECT_EQ(DayOf(earlier), (CivilTime{2024, 6, 12}));
  EXPECT_EQ(DayOf(earlier) <=> DayOf(CivilTime{2024, 6, 12, 23, 59}), std::strong_ordering::equal);
}

TEST(DayOfWeekTest, Table) {
  const struct {
    CivilTime date;
    int weekday;  // 0 Sunday
  } cases[] = {
      {{1970, 1, 1}, 4}, {{1969, 12, 28}, 0}, {{2024, 6, 10, 23, 59}, 1}, {{2000, 2, 29}, 2}, {{1, 1, 1}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(DayOfWeek(c.date), c.weekday) << CivilText(c.date);
}

}  // namespace
