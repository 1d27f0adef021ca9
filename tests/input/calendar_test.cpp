// Tests for the calendar arithmetic: NormalizeTime, CompareDateTime, CompareMonthDay,
// ResolveDayForTime and ResolveMonthForDay, and the month-length rule they walk, DaysInMonth
// (ground/calendar_record.h), checked here against the platform's day count.
//
// Listed cases are checked against fixed anchor dates; the month lengths and the carrying of
// day and hour overflows are also checked over centuries against that day count.
#include "input/calendar.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/system_time.h"

namespace {

// The reference: the calendar's day count (DaysFromCivil, CivilFromDays), which finds the
// Gregorian date by arithmetic over 400-year eras instead of walking month lengths as
// NormalizeTime does.

// The date of a day count from 1970-01-01, as a record at 00:00 (its year modulo 2^16, as a
// record holds it).
SYSTEMTIME DateOfDay(int64_t days) {
  int64_t year;
  int month, day;
  CivilFromDays(days, &year, &month, &day);
  return At(static_cast<uint16_t>(year), static_cast<uint16_t>(month), static_cast<uint16_t>(day));
}

std::string Normalized(SYSTEMTIME time) {
  NormalizeTime(&time);
  return SystemTimeText(time);
}

// ---------------------------------------------------------------------------------------------
// DaysInMonth

TEST(DaysInMonthTest, Anchors) {
  struct Case {
    int32_t year;
    uint16_t month;
    uint16_t days;
  };
  const Case cases[] = {
      {2024, 2, 29},
      {2023, 2, 28},
      {2000, 2, 29},
      {1900, 2, 28},
      {2100, 2, 28},
      {2400, 2, 29},
      {2023, 1, 31},
      {2023, 4, 30},
      {2023, 6, 30},
      {2023, 7, 31},
      {2023, 8, 31},
      {2023, 9, 30},
      {2023, 11, 30},
      {2023, 12, 31},
      // Outside 1..12 a month has no days, which is what lets NormalizeTime step month 0 to 1.
      {2023, 0, 0},
      {2023, 13, 0},
      {2023, 65535, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << "DaysInMonth(" << c.year << ", " << c.month << ")";
}

TEST(DaysInMonthTest, AgreesWithDayCountOverCenturies) {
  for (int year = 1600; year <= 2800; ++year) {
    for (int month = 1; month <= 12; ++month) {
      int64_t first = DaysFromCivil(year, month, 1);
      int64_t next = month == 12 ? DaysFromCivil(year + 1, 1, 1) : DaysFromCivil(year, month + 1, 1);
      ASSERT_EQ(DaysInMonth(year, static_cast<uint16_t>(month)), next - first)
          << "DaysInMonth(" << year << ", " << month << ")";
    }
  }
}

// ---------------------------------------------------------------------------------------------
// NormalizeTime

TEST(NormalizeTimeTest, Table) {
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      // Already in range: untouched, including the all-zero record of "no date".
      {"2024-06-10 14:00", "2024-06-10 14:00"},
      {"0000-00-00 00:00", "0000-00-00 00:00"},
      {"2024-02-29 23:59", "2024-02-29 23:59"},
      // Minutes and hours carry into the next day, month and year.
      {"2024-12-31 24:60", "2025-01-01 01:00"},
      {"2024-12-31 23:99", "2025-01-01 00:39"},
      {"2023-12-31 47:00", "2024-01-01 23:00"},
      {"2024-01-01 00:65535", "2024-02-15 12:15"},  // 1092 h 15 min = 45 days 12 h 15 min
      // Days walk real month lengths, leap February included.
      {"2023-02-29 00:00", "2023-03-01 00:00"},
      {"2024-02-30 00:00", "2024-03-01 00:00"},
      {"2024-01-60 00:00", "2024-02-29 00:00"},
      {"2023-01-60 00:00", "2023-03-01 00:00"},
      {"2023-01-62 00:00", "2023-03-03 00:00"},
      {"2024-01-366 00:00", "2024-12-31 00:00"},
      {"2024-01-367 00:00", "2025-01-01 00:00"},
      {"2024-06-99 00:00", "2024-09-07 00:00"},
      // Months fold into years before days are measured against a real month.
      {"2024-13-01 00:00", "2025-01-01 00:00"},
      {"2024-25-01 00:00", "2026-01-01 00:00"},
      {"2023-14-30 00:00", "2024-03-01 00:00"},
      // No borrow: a day of 0 stays; month 0 with a day becomes month 1 with the same day.
      {"2024-01-00 00:00", "2024-01-00 00:00"},
      {"2024-00-00 00:00", "2024-00-00 00:00"},
      {"2024-07-00 00:00", "2024-07-00 00:00"},
      {"2025-00-10 00:00", "2025-01-10 00:00"},
      {"2025-00-40 00:00", "2025-02-09 00:00"},
      {"2024-03-00 24:00", "2024-03-01 00:00"},  // the hour's carry gives day 0 a day
      {"2024-00-00 24:00", "2024-01-01 00:00"},
      // Every stored result wraps modulo 2^16.
      {"65535-12-32 00:00", "0000-01-01 00:00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Normalized(SystemTimeFromText(c.before)), c.after) << "NormalizeTime(" << c.before << ")";
}

TEST(NormalizeTimeTest, LeavesDayOfWeekSecondAndMillisecondsAlone) {
  SYSTEMTIME time = At(2024, 12, 31, 24, 60);
  time.wDayOfWeek = 2;
  time.wSecond = 59;
  time.wMilliseconds = 999;
  NormalizeTime(&time);
  EXPECT_EQ(SystemTimeText(time), "2025-01-01 01:00 dow=2 s=59 ms=999");
}

// Every date of eight centuries, moved one day on through the day field and through the hour
// field, against the day count.
TEST(NormalizeTimeTest, NextDayOfEveryDateMatchesDayCount) {
  for (int64_t days = DaysFromCivil(1600, 1, 1); days <= DaysFromCivil(2400, 12, 31); ++days) {
    const SYSTEMTIME today = DateOfDay(days);
    const std::string tomorrow = SystemTimeText(DateOfDay(days + 1));

    SYSTEMTIME byDay = today;
    ++byDay.wDay;
    NormalizeTime(&byDay);
    ASSERT_EQ(SystemTimeText(byDay), tomorrow) << "day + 1 of " << SystemTimeText(today);

    SYSTEMTIME byHour = today;
    byHour.wHour = 24;
    NormalizeTime(&byHour);
    ASSERT_EQ(SystemTimeText(byHour), tomorrow) << "hour 24 of " << SystemTimeText(today);
  }
}

// Long day overflows from the first of every month around the century years, where the leap
// rule has its exceptions, walked up to four years on.
TEST(NormalizeTimeTest, LongDayOverflowsMatchDayCount) {
  for (int century : {1900, 2000, 2100, 2400}) {
    for (int year = century - 4; year <= century + 4; ++year) {
      for (int month = 1; month <= 12; ++month) {
        const int64_t first = DaysFromCivil(year, month, 1);
        for (int day = 1; day <= 1500; ++day) {
          SYSTEMTIME time = At(year, month, day);
          NormalizeTime(&time);
          ASSERT_EQ(SystemTimeText(time), SystemTimeText(DateOfDay(first + day - 1)))
              << "NormalizeTime(" << SystemTimeText(At(year, month, day)) << ")";
        }
      }
    }
  }
}

// The largest day a record can hold, carried across about 180 years and several century rules.
TEST(NormalizeTimeTest, LargestDayMatchesDayCount) {
  for (int year : {1890, 1990, 2024}) {
    for (int month = 1; month <= 12; ++month) {
      SYSTEMTIME time = At(year, month, 65535);
      NormalizeTime(&time);
      EXPECT_EQ(SystemTimeText(time), SystemTimeText(DateOfDay(DaysFromCivil(year, month, 1) + 65534)))
          << "NormalizeTime(" << SystemTimeText(At(year, month, 65535)) << ")";
    }
  }
}

// ---------------------------------------------------------------------------------------------
// CompareDateTime and CompareMonthDay

struct CompareCase {
  const char* a;
  const char* b;
  int want;  // sign of the result; swapping a and b must negate it
};

void CheckComparison(int (*compare)(const SYSTEMTIME*, const SYSTEMTIME*), const char* name, const CompareCase& c) {
  const SYSTEMTIME a = SystemTimeFromText(c.a), b = SystemTimeFromText(c.b);
  EXPECT_EQ(compare(&a, &b), c.want) << name << "(" << c.a << ", " << c.b << ")";
  EXPECT_EQ(compare(&b, &a), -c.want) << name << "(" << c.b << ", " << c.a << ")";
}

TEST(CompareDateTimeTest, Table) {
  const CompareCase cases[] = {
      {"2024-06-10 14:00", "2024-06-10 14:00", 0},
      {"2024-06-10 14:00", "2024-06-10 13:59", +1},
      {"2025-01-01 00:00", "2024-12-31 23:59", +1},  // year first
      {"2024-05-31 23:59", "2024-06-01 00:00", -1},  // then month
      {"2024-06-09 23:59", "2024-06-10 00:00", -1},  // then day
      {"2024-06-10 13:59", "2024-06-10 14:00", -1},  // then hour
      // Fields, not instants: out-of-range values are compared as they stand.
      {"2024-06-10 24:00", "2024-06-11 00:00", -1},
      {"2024-13-01 00:00", "2025-01-01 00:00", -1},
      // Unsigned 16-bit: 40000 is larger than 1, not negative.
      {"40000-01-01 00:00", "2024-01-01 00:00", +1},
      {"2024-01-01 00:40000", "2024-01-01 00:01", +1},
  };
  for (const CompareCase& c : cases) CheckComparison(CompareDateTime, "CompareDateTime", c);
}

TEST(CompareDateTimeTest, IgnoresDayOfWeekSecondAndMilliseconds) {
  const SYSTEMTIME a = At(2024, 6, 10, 14, 0);
  SYSTEMTIME b = a;
  b.wDayOfWeek = 1;
  b.wSecond = 59;
  b.wMilliseconds = 999;
  EXPECT_EQ(CompareDateTime(&a, &b), 0);
  EXPECT_EQ(CompareDateTime(&b, &a), 0);
}

TEST(CompareMonthDayTest, Table) {
  const CompareCase cases[] = {
      {"2024-06-10 14:00", "2024-06-10 14:00", 0},
      {"2025-06-09 00:00", "2024-06-10 00:00", -1},  // the year does not take part
      {"2024-06-10 00:00", "2024-06-10 23:59", 0},   // nor does the time
      {"2024-07-01 00:00", "2024-06-30 00:00", +1},  // month first
      {"2024-06-11 00:00", "2024-06-10 00:00", +1},
      {"2024-00-00 00:00", "2024-01-01 00:00", -1},
      {"2024-13-01 00:00", "2024-12-31 00:00", +1},
  };
  for (const CompareCase& c : cases) CheckComparison(CompareMonthDay, "CompareMonthDay", c);
}

// ---------------------------------------------------------------------------------------------
// ResolveDayForTime and ResolveMonthForDay

struct ResolveCase {
  const char* record;
  const char* reference;
  const char* want;
  const char* normalized;  // want after NormalizeTime, as the input readers go on
};

TEST(ResolveDayForTimeTest, Table) {
  const ResolveCase cases[] = {
      // Strictly earlier than the reference's time: the next day; equal or later: the same day.
      {"0000-00-00 13:59", "2024-06-10 14:00", "2024-06-11 13:59", "2024-06-11 13:59"},
      {"0000-00-00 14:00", "2024-06-10 14:00", "2024-06-10 14:00", "2024-06-10 14:00"},
      {"0000-00-00 14:01", "2024-06-10 14:00", "2024-06-10 14:01", "2024-06-10 14:01"},
      {"0000-00-00 13:00", "2024-06-10 14:00", "2024-06-11 13:00", "2024-06-11 13:00"},
      {"0000-00-00 14:00", "2024-06-10 14:01", "2024-06-11 14:00", "2024-06-11 14:00"},
      {"0000-00-00 15:00", "2024-06-10 14:30", "2024-06-10 15:00", "2024-06-10 15:00"},
      {"0000-00-00 00:00", "2024-06-10 00:00", "2024-06-10 00:00", "2024-06-10 00:00"},
      // The record's own date is replaced; its time is kept even when out of range.
      {"1999-09-09 09:00", "2024-06-10 14:00", "2024-06-11 09:00", "2024-06-11 09:00"},
      {"0000-00-00 30:00", "2024-06-10 14:00", "2024-06-10 30:00", "2024-06-11 06:00"},
      // The next day is not checked against the month's length.
      {"0000-00-00 09:00", "2024-06-30 14:00", "2024-06-31 09:00", "2024-07-01 09:00"},
      {"0000-00-00 00:00", "2024-12-31 23:59", "2024-12-32 00:00", "2025-01-01 00:00"},
      {"0000-00-00 12:00", "2024-02-28 13:00", "2024-02-29 12:00", "2024-02-29 12:00"},
  };
  for (const ResolveCase& c : cases) {
    SYSTEMTIME record = SystemTimeFromText(c.record);
    const SYSTEMTIME reference = SystemTimeFromText(c.reference);
    ResolveDayForTime(&record, &reference);
    EXPECT_EQ(SystemTimeText(record), c.want) << "ResolveDayForTime(" << c.record << ", " << c.reference << ")";
    EXPECT_EQ(Normalized(record), c.normalized) << "normalised, from " << c.record << ", " << c.reference;
  }
}

TEST(ResolveMonthForDayTest, Table) {
  const ResolveCase cases[] = {
      // Strictly smaller than the reference's day: the next month; equal or larger: the same.
      {"0000-00-05 00:00", "2024-12-20 00:00", "2024-13-05 00:00", "2025-01-05 00:00"},
      {"0000-00-20 00:00", "2024-12-20 00:00", "2024-12-20 00:00", "2024-12-20 00:00"},
      {"0000-00-31 00:00", "2024-12-20 00:00", "2024-12-31 00:00", "2024-12-31 00:00"},
      {"0000-00-15 00:00", "2024-06-10 14:00", "2024-06-15 00:00", "2024-06-15 00:00"},
      // The record keeps its day and time; the reference's time is not copied.
      {"0000-00-05 09:30", "2024-06-10 14:00", "2024-07-05 09:30", "2024-07-05 09:30"},
      {"1999-09-05 00:00", "2024-06-10 14:00", "2024-07-05 00:00", "2024-07-05 00:00"},
      // Neither the month nor the day is brought into range here.
      {"0000-00-31 00:00", "2024-04-10 00:00", "2024-04-31 00:00", "2024-05-01 00:00"},
      {"0000-00-30 00:00", "2023-02-10 00:00", "2023-02-30 00:00", "2023-03-02 00:00"},
      {"0000-00-00 00:00", "2024-06-10 00:00", "2024-07-00 00:00", "2024-07-00 00:00"},
  };
  for (const ResolveCase& c : cases) {
    SYSTEMTIME record = SystemTimeFromText(c.record);
    const SYSTEMTIME reference = SystemTimeFromText(c.reference);
    ResolveMonthForDay(&record, &reference);
    EXPECT_EQ(SystemTimeText(record), c.want) << "ResolveMonthForDay(" << c.record << ", " << c.reference << ")";
    EXPECT_EQ(Normalized(record), c.normalized) << "normalised, from " << c.record << ", " << c.reference;
  }
}

TEST(ResolveTest, LeaveDayOfWeekSecondAndMillisecondsAlone) {
  SYSTEMTIME reference = At(2024, 6, 10, 14, 0);
  reference.wDayOfWeek = 1;
  reference.wSecond = 33;
  reference.wMilliseconds = 500;
  for (auto resolve : {ResolveDayForTime, ResolveMonthForDay}) {
    SYSTEMTIME record = At(0, 0, 5, 9, 0);
    record.wSecond = 7;
    resolve(&record, &reference);
    EXPECT_EQ(record.wDayOfWeek, 0);
    EXPECT_EQ(record.wSecond, 7);
    EXPECT_EQ(record.wMilliseconds, 0);
  }
}

}  // namespace
