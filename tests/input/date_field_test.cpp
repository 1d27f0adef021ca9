// Tests for the date field reader: ReadDigitPairs (folding and pairing) and ReadDateField (the
// form per pair count and flag, completion from the reference, the flag on exit, and absent
// versus malformed fields through g_errorText).
#include "input/date_field.h"

#include <gtest/gtest.h>

#include <string>

#include "input/calendar.h"
#include "input/error_text.h"
#include "input/messages.h"
#include "support/system_time.h"

namespace {

const char16_t* const DateFormatMessage = MessageText(BadDateMessage);

// ---------------------------------------------------------------------------------------------
// ReadDigitPairs

TEST(ReadDigitPairsTest, Table) {
  constexpr int SlotsShown = 8;  // two more than the largest capacity, to catch stray writes
  struct Case {
    const char16_t* text;
    int capacity;
    int ok;
    int count;          // on exit: pairs read, or the capacity unchanged on failure
    const char* slots;  // all SlotsShown slots; 65535 marks one the call must not write
  };
  const Case cases[] = {
      {u"0610", 6, 1, 2, "6 10 0 0 0 0 65535 65535"},
      {u"202406101830", 6, 1, 6, "20 24 6 10 18 30 65535 65535"},
      {u"0099", 6, 1, 2, "0 99 0 0 0 0 65535 65535"},
      {u"0610", 2, 1, 2, "6 10 65535 65535 65535 65535 65535 65535"},  // exactly the capacity
      {u"", 6, 1, 0, "0 0 0 0 0 0 65535 65535"},                       // no pairs is no failure
      // Full-width digits fold to half-width, also mixed with half-width ones.
      {u"０６１０", 6, 1, 2, "6 10 0 0 0 0 65535 65535"},
      {u"０6１0", 6, 1, 2, "6 10 0 0 0 0 65535 65535"},
      {u"1９９1", 6, 1, 2, "19 91 0 0 0 0 65535 65535"},
      // Failures leave the count, but the slots up to the capacity are already cleared.
      {u"1", 6, 0, 6, "0 0 0 0 0 0 65535 65535"},
      {u"123", 6, 0, 6, "0 0 0 0 0 0 65535 65535"},
      {u"１２３", 6, 0, 6, "0 0 0 0 0 0 65535 65535"},
      {u"0610123", 6, 0, 6, "0 0 0 0 0 0 65535 65535"},
      {u"1234567890123", 6, 0, 6, "0 0 0 0 0 0 65535 65535"},
      {u"12345678901234", 6, 0, 6, "0 0 0 0 0 0 65535 65535"},
      {u"061012", 2, 0, 2, "0 0 65535 65535 65535 65535 65535 65535"},
  };
  for (const Case& c : cases) {
    uint16_t slots[SlotsShown];
    for (uint16_t& slot : slots) slot = 65535;
    int count = c.capacity;
    int ok = ReadDigitPairs(c.text, slots, &count);

    std::string shown;
    for (uint16_t slot : slots) shown += (shown.empty() ? "" : " ") + std::to_string(slot);
    const std::string call =
        "ReadDigitPairs(" + testing::PrintToString(c.text) + ", capacity " + std::to_string(c.capacity) + ")";
    EXPECT_EQ(ok, c.ok) << call;
    EXPECT_EQ(count, c.count) << call;
    EXPECT_EQ(shown, c.slots) << call;
  }
}

// ---------------------------------------------------------------------------------------------
// ReadDateField

enum class Outcome { Read, Absent, Malformed };

struct FieldCase {
  const char16_t* text;
  uint8_t allDayIn;
  Outcome outcome;
  const char* result = nullptr;      // the record returned (Read only)
  uint8_t allDayOut = 0;             // Read only; otherwise the flag must come back as it went in
  const char* normalized = nullptr;  // result after NormalizeTime, as the input readers go on
};

// The current time as GetLocalTime gives it: a Monday, with seconds and milliseconds, none of
// which may reach the result.
SYSTEMTIME Reference() {
  SYSTEMTIME reference = SystemTimeFromText("2024-06-10 14:00");
  reference.wDayOfWeek = 1;
  reference.wSecond = 33;
  reference.wMilliseconds = 500;
  return reference;
}

void CheckField(const FieldCase& c) {
  const SYSTEMTIME reference = Reference();
  SetErrorText(u"stale message");  // an absent field must empty it
  SYSTEMTIME result = SystemTimeFromText("1999-09-09 09:09");
  result.wSecond = 9;
  uint8_t allDay = c.allDayIn;
  int ok = ReadDateField(c.text, &result, &allDay, &reference);

  const std::string call =
      "ReadDateField(" + testing::PrintToString(c.text) + ", allDay " + std::to_string(c.allDayIn) + ")";
  EXPECT_EQ(ok, c.outcome == Outcome::Read ? 1 : 0) << call;
  if (c.outcome == Outcome::Read) {
    EXPECT_EQ(SystemTimeText(result), c.result) << call;
    EXPECT_EQ(allDay, c.allDayOut) << call;
    NormalizeTime(&result);
    EXPECT_EQ(SystemTimeText(result), c.normalized) << call << ", normalised";
    return;
  }
  EXPECT_EQ(SystemTimeText(result), "0000-00-00 00:00") << call;
  EXPECT_EQ(allDay, c.allDayIn) << call;
  EXPECT_EQ(std::u16string(g_errorText), c.outcome == Outcome::Absent ? u"" : DateFormatMessage) << call;
}

// All with the reference 2024-06-10 14:00.
TEST(ReadDateFieldTest, Table) {
  constexpr Outcome R = Outcome::Read;
  const FieldCase cases[] = {
      // DD (one pair, flag 1): the reference's month, the next when the day is smaller.
      {u"15", 1, R, "2024-06-15 00:00", 1, "2024-06-15 00:00"},
      {u"05", 1, R, "2024-07-05 00:00", 1, "2024-07-05 00:00"},
      {u"10", 1, R, "2024-06-10 00:00", 1, "2024-06-10 00:00"},
      {u"31", 1, R, "2024-06-31 00:00", 1, "2024-07-01 00:00"},
      {u"99", 1, R, "2024-06-99 00:00", 1, "2024-09-07 00:00"},
      {u"00", 1, R, "2024-07-00 00:00", 1, "2024-07-00 00:00"},
      // HH (one pair, flag 0): the reference's day, the next when the time is earlier.
      {u"13", 0, R, "2024-06-11 13:00", 0, "2024-06-11 13:00"},
      {u"14", 0, R, "2024-06-10 14:00", 0, "2024-06-10 14:00"},
      {u"30", 0, R, "2024-06-10 30:00", 0, "2024-06-11 06:00"},
      {u"00", 0, R, "2024-06-11 00:00", 0, "2024-06-11 00:00"},
      // MMDD (two pairs, flag 1): the reference's year, the next when month and day are earlier.
      {u"0610", 1, R, "2024-06-10 00:00", 1, "2024-06-10 00:00"},
      {u"0609", 1, R, "2025-06-09 00:00", 1, "2025-06-09 00:00"},
      {u"0611", 1, R, "2024-06-11 00:00", 1, "2024-06-11 00:00"},
      {u"0101", 1, R, "2025-01-01 00:00", 1, "2025-01-01 00:00"},
      {u"0230", 1, R, "2025-02-30 00:00", 1, "2025-03-02 00:00"},
      {u"1301", 1, R, "2024-13-01 00:00", 1, "2025-01-01 00:00"},
      {u"0000", 1, R, "2025-00-00 00:00", 1, "2025-00-00 00:00"},
      // HHmm (two pairs, flag 0).
      {u"1359", 0, R, "2024-06-11 13:59", 0, "2024-06-11 13:59"},
      {u"1400", 0, R, "2024-06-10 14:00", 0, "2024-06-10 14:00"},
      {u"1401", 0, R, "2024-06-10 14:01", 0, "2024-06-10 14:01"},
      {u"2360", 0, R, "2024-06-10 23:60", 0, "2024-06-11 00:00"},
      // MMDDHH (three pairs, either flag, flag 0 on exit): only month and day choose the year,
      // so 09:00 today stays today although it has passed.
      {u"061009", 0, R, "2024-06-10 09:00", 0, "2024-06-10 09:00"},
      {u"061009", 1, R, "2024-06-10 09:00", 0, "2024-06-10 09:00"},
      {u"060909", 0, R, "2025-06-09 09:00", 0, "2025-06-09 09:00"},
      // Four pairs: a first pair of 13 or more is a year (YYYYMMDD, flag 1, nothing completed),
      // 12 or less a month (MMDDHHmm, flag 0, year rule).
      {u"20240610", 0, R, "2024-06-10 00:00", 1, "2024-06-10 00:00"},
      {u"20240610", 1, R, "2024-06-10 00:00", 1, "2024-06-10 00:00"},
      {u"13000101", 0, R, "1300-01-01 00:00", 1, "1300-01-01 00:00"},
      {u"99991231", 0, R, "9999-12-31 00:00", 1, "9999-12-31 00:00"},
      {u"20230229", 1, R, "2023-02-29 00:00", 1, "2023-03-01 00:00"},
      {u"12251830", 1, R, "2024-12-25 18:30", 0, "2024-12-25 18:30"},
      {u"12251830", 0, R, "2024-12-25 18:30", 0, "2024-12-25 18:30"},
      {u"12000101", 1, R, "2024-12-00 01:01", 0, "2024-12-00 01:01"},
      {u"06091200", 1, R, "2025-06-09 12:00", 0, "2025-06-09 12:00"},
      // YYYYMMDDHH and YYYYMMDDHHmm: flag 0, nothing completed.
      {u"2024061018", 1, R, "2024-06-10 18:00", 0, "2024-06-10 18:00"},
      {u"202406101830", 1, R, "2024-06-10 18:30", 0, "2024-06-10 18:30"},
      {u"202312312460", 0, R, "2023-12-31 24:60", 0, "2024-01-01 01:00"},
      {u"000000000000", 1, R, "0000-00-00 00:00", 0, "0000-00-00 00:00"},
      // Full-width and mixed runs read like their half-width spelling.
      {u"０６１０", 1, R, "2024-06-10 00:00", 1, "2024-06-10 00:00"},
      {u"０6１0", 1, R, "2024-06-10 00:00", 1, "2024-06-10 00:00"},
      {u"１５", 1, R, "2024-06-15 00:00", 1, "2024-06-15 00:00"},
      {u"２０２４０６１０１８３０", 1, R, "2024-06-10 18:30", 0, "2024-06-10 18:30"},
      // Absent: no error message, so the caller applies its default.
      {nullptr, 0, Outcome::Absent},
      {nullptr, 1, Outcome::Absent},
      {u"", 0, Outcome::Absent},
      {u"", 1, Outcome::Absent},
      // Malformed: odd digit counts and more than six pairs, the flag left as it came.
      {u"1", 1, Outcome::Malformed},
      {u"123", 0, Outcome::Malformed},
      {u"123", 1, Outcome::Malformed},
      {u"０６１", 1, Outcome::Malformed},
      {u"2024061018301", 0, Outcome::Malformed},
      {u"20240610183000", 1, Outcome::Malformed},
  };
  for (const FieldCase& c : cases) CheckField(c);
}

}  // namespace
