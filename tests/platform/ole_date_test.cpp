// The store's DATE: fixed anchors, records that are no date, and a round trip over many years.
#include "platform/ole_date.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/system_time.h"

namespace {

struct AnchorCase {
  SYSTEMTIME time;
  DATE date;
};

TEST(OleDateTest, Anchors) {
  // DATE counts days from midnight of 1899-12-30, with the time of day as a fraction: 06:00 is
  // 6/24 = 0.25. From day 0, 1900-01-01 is 2, February 1 is 2 + 31 = 33 and March 1 is 33 + 28 =
  // 61. A 29th of February would have made it 62. 2024-06-12 12:00 is half a day past the midnight
  // of day 45455. The first and last cases are the two ends of the accepted range.
  const AnchorCase cases[] = {
      {At(1899, 12, 30), 0.0},       {At(1899, 12, 30, 6), 0.25},
      {At(1899, 12, 29, 6), -1.25},  // before the epoch the fraction still counts forward
      {At(1899, 12, 29, 18), -1.75}, {At(1900, 1, 1), 2.0},
      {At(1900, 3, 1), 61.0},  // 1900 is no leap year here
      {At(2000, 1, 1), 36526.0},     {At(2024, 6, 12, 12), 45455.5},
      {At(2024, 6, 13), 45456.0},    {At(1, 1, 1), -693593.0},
      {At(9999, 12, 31), 2958465.0},
  };
  for (const AnchorCase& c : cases) {
    // Preset to a value no case expects, so a conversion that reports success without writing its
    // output fails the comparison.
    DATE date = -99;
    ASSERT_TRUE(SystemTimeToDate(c.time, &date)) << SystemTimeText(c.time);
    EXPECT_DOUBLE_EQ(date, c.date) << SystemTimeText(c.time);
    SYSTEMTIME back{};
    // The reverse conversion starts from the expected DATE, not the one just computed, so each
    // direction is checked on its own.
    ASSERT_TRUE(DateToSystemTime(c.date, &back)) << c.date;
    EXPECT_EQ(SystemTimeText(back), SystemTimeText(c.time)) << c.date;
  }
}

TEST(OleDateTest, RecordsThatAreNoDate) {
  // Each record breaks one field: a day of 0 or past the month's end (29 February of a non-leap
  // year among them), a month of 0 or 13, hour 24, minute 60, second 60, year 0 or 10000, or the
  // all-zero record.
  const SYSTEMTIME cases[] = {
      At(2024, 6, 0),  At(2024, 0, 12),     At(2024, 13, 1),        At(2024, 2, 30),           At(2023, 2, 29),
      At(2024, 4, 31), At(2024, 6, 12, 24), At(2024, 6, 12, 0, 60), At(2024, 6, 12, 0, 0, 60), At(0, 6, 12),
      At(10000, 1, 1), SYSTEMTIME{},
  };
  for (const SYSTEMTIME& time : cases) {
    // The preset has to survive every refusal, which checks that a refused record leaves the
    // output untouched.
    DATE date = 123.0;
    EXPECT_NE(FindDateFault(time), DateFault::None) << SystemTimeText(time);
    EXPECT_FALSE(SystemTimeToDate(time, &date)) << SystemTimeText(time);
    EXPECT_EQ(date, 123.0) << "unchanged for " << SystemTimeText(time);
  }
  // The first two lie one day outside the anchors' range, which runs from -693593 (0001-01-01) to
  // 2958465 (9999-12-31). The last two are a far-out value and NaN.
  const DATE outside[] = {-693594.0, 2958466.0, 1e300, std::numeric_limits<double>::quiet_NaN()};
  for (DATE date : outside) {
    // SystemTimeText shows hours and minutes only, so the expected text is this preset record,
    // unchanged.
    SYSTEMTIME time = At(1, 2, 3);
    EXPECT_FALSE(DateToSystemTime(date, &time)) << date;
    EXPECT_EQ(SystemTimeText(time), "0001-02-03 00:00") << date;
  }
}

// The field at fault is the first one out of range, year before month before day before time.
TEST(OleDateTest, TheFieldAtFault) {
  // At(0, 0, 0, 24) gets every field wrong yet reports the year, and At(2024, 0, 0) reports the
  // month rather than the day, which pins the order.
  const struct {
    SYSTEMTIME time;
    DateFault fault;
  } cases[] = {
      {At(2024, 6, 12, 23, 59, 59), DateFault::None},
      {At(2024, 2, 29), DateFault::None},
      {At(2024, 12, 0), DateFault::Day},
      {At(2023, 2, 29), DateFault::Day},
      {At(2024, 0, 0), DateFault::Month},
      {At(2024, 13, 1), DateFault::Month},
      {At(0, 0, 0, 24), DateFault::Year},
      {At(10000, 1, 1), DateFault::Year},
      {At(2024, 6, 12, 24), DateFault::TimeOfDay},
      {At(2024, 6, 12, 0, 60), DateFault::TimeOfDay},
      {At(2024, 6, 12, 0, 0, 60), DateFault::TimeOfDay},
  };
  for (const auto& c : cases) EXPECT_EQ(FindDateFault(c.time), c.fault) << SystemTimeText(c.time);
}

TEST(OleDateTest, DayOfWeekAndMillisecondsTakeNoPart) {
  DATE plain, decorated;
  ASSERT_TRUE(SystemTimeToDate(At(2024, 6, 12, 14, 30), &plain));
  // The braces follow SYSTEMTIME's field order: year, month, day of week, day, hour, minute,
  // second, milliseconds. This record adds a day of week of 3 and 999 ms to the plain one.
  ASSERT_TRUE(SystemTimeToDate(SYSTEMTIME{2024, 6, 3, 12, 14, 30, 0, 999}, &decorated));
  EXPECT_EQ(plain, decorated);
}

TEST(OleDateTest, AddingOneDayGivesTheNextMidnight) {
  // The last case crosses from DATE -1.0 to 0.0, where the forward-counting fraction of days
  // before the epoch meets the days after it.
  const SYSTEMTIME lastDays[] = {At(2024, 2, 28), At(2024, 2, 29), At(2023, 2, 28), At(2024, 12, 31), At(1899, 12, 29)};
  const char* next[] = {"2024-02-29 00:00", "2024-03-01 00:00", "2023-03-01 00:00", "2025-01-01 00:00",
                        "1899-12-30 00:00"};
  for (size_t i = 0; i < std::size(lastDays); ++i) {
    DATE date;
    ASSERT_TRUE(SystemTimeToDate(lastDays[i], &date));
    SYSTEMTIME after{};
    ASSERT_TRUE(DateToSystemTime(date + 1.0, &after));
    EXPECT_EQ(SystemTimeText(after), next[i]);
  }
}

// Every day from 1800 to 2400 at a few times of day survives the round trip, and consecutive
// days are exactly 1.0 apart.
TEST(OleDateTest, RoundTripOverSixCenturies) {
  const uint16_t times[][3] = {{0, 0, 0}, {0, 1, 0}, {8, 0, 0}, {12, 34, 56}, {23, 59, 59}};
  // The first valid day has no previous midnight to compare with, which the flag marks.
  DATE previousMidnight = 0;
  bool first = true;
  for (uint16_t year = 1800; year <= 2400; ++year)
    for (uint16_t month = 1; month <= 12; ++month)
      for (uint16_t day = 1; day <= 31; ++day) {
        DATE midnight;
        // The day loop runs to 31 in every month; days that do not exist are skipped because the
        // conversion refuses them.
        if (!SystemTimeToDate(At(year, month, day), &midnight)) continue;
        if (!first) {
          // Midnights are whole numbers, so the difference is compared exactly and without a
          // tolerance.
          ASSERT_EQ(midnight - previousMidnight, 1.0) << SystemTimeText(At(year, month, day));
        }
        first = false;
        previousMidnight = midnight;
        for (const auto& t : times) {
          const SYSTEMTIME time = At(year, month, day, t[0], t[1], t[2]);
          DATE date;
          ASSERT_TRUE(SystemTimeToDate(time, &date));
          SYSTEMTIME back{};
          ASSERT_TRUE(DateToSystemTime(date, &back));
          ASSERT_EQ(SystemTimeText(back), SystemTimeText(time));
          // SystemTimeText stops at minutes, so the seconds need a comparison of their own.
          ASSERT_EQ(back.wSecond, time.wSecond) << SystemTimeText(time);
        }
      }
}

}  // namespace
