// Time zones: which names are zones, which zone is local from TZ and the system's files, a
// zone's definition under its plain name, and wall times turned into UTC where a zone skips or
// repeats them and far in the future.
#include "platform/time_zone.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/calendar_files.h"
#include "support/system_time.h"

namespace {

TEST(IsKnownZoneTest, Table) {
  const struct {
    const char* name;
    bool known;
  } cases[] = {
      {"Asia/Tokyo", true}, {"Europe/Berlin", true}, {"UTC", true}, {"Etc/UTC", true},
      {"America/Argentina/Buenos_Aires", true},
      {"", false}, {"JST-9", false}, {"Nowhere/Atlantis", false}, {"Asia", false},  // a directory
      {"/usr/share/zoneinfo/Asia/Tokyo", false}, {"../zoneinfo/Asia/Tokyo", false}, {"Asia/../Asia/Tokyo", false},
      {"Asia//Tokyo", false}, {"./UTC", false}, {"Asia/Tokyo ", false}, {"zone.tab", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsKnownZone(c.name), c.known) << '"' << c.name << '"';
}

// The local zone from each kind of source, in a scratch directory that stands for /etc and a
// zone directory of its own name (the zone files themselves are the system's).
TEST(LocalZoneNameTest, Table) {
  ScopedDataHome scratch;
  const std::string etc = scratch.path() + "/etc";
  std::filesystem::create_directories(etc);
  const std::string zoneDirectory = SystemZoneSources().zoneDirectory;
  struct Case {
    const char* name;
    const char* tz;         // null: unset
    std::string linkTo;     // what localtime points at; "": no link
    const char* timezone;   // the timezone file's content; null: no file
    const char* expected;
  };
  const Case cases[] = {
      {"TZ names a zone", "Asia/Tokyo", zoneDirectory + "/Europe/Berlin", "America/New_York", "Asia/Tokyo"},
      {"TZ with a colon", ":Europe/Berlin", "", nullptr, "Europe/Berlin"},
      {"a POSIX rule names no zone", "JST-9", zoneDirectory + "/Europe/Berlin", "Europe/Berlin", ""},
      {"an empty TZ names none", "", zoneDirectory + "/Europe/Berlin", nullptr, ""},
      {"TZ unknown", "Nowhere/Atlantis", zoneDirectory + "/Europe/Berlin", nullptr, ""},
      {"TZ as a path names none", ":/usr/share/zoneinfo/Asia/Tokyo", "", nullptr, ""},
      {"the link below the zone directory", nullptr, zoneDirectory + "/America/New_York", "Asia/Tokyo",
       "America/New_York"},
      {"a relative link", nullptr,
       std::filesystem::path(zoneDirectory + "/Asia/Tokyo").lexically_relative(etc).string(), nullptr,
       "Asia/Tokyo"},
      {"a link elsewhere: the timezone file", nullptr, "/somewhere/Tokyo", "Asia/Tokyo\n", "Asia/Tokyo"},
      {"no link: the timezone file, blanks trimmed", nullptr, "", " Europe/Berlin \n", "Europe/Berlin"},
      {"nothing names a zone", nullptr, "", nullptr, ""},
      {"the timezone file names none", nullptr, "", "JST-9\n", ""},
  };
  for (const Case& c : cases) {
    const std::string link = etc + "/localtime";
    const std::string file = etc + "/timezone";
    std::filesystem::remove(link);
    std::filesystem::remove(file);
    if (!c.linkTo.empty()) std::filesystem::create_symlink(c.linkTo, link);
    if (c.timezone != nullptr) std::ofstream(file) << c.timezone;
    EXPECT_EQ(LocalZoneName({c.tz, link, file, zoneDirectory}), c.expected) << c.name;
  }
}

TEST(ItemZoneNameTest, EachMode) {
  ScopedTimeZone local("Asia/Tokyo");
  EXPECT_EQ(ItemZoneName(ZoneMode::Local, ""), "Asia/Tokyo");
  EXPECT_EQ(ItemZoneName(ZoneMode::Floating, ""), "");
  EXPECT_EQ(ItemZoneName(ZoneMode::Named, "Europe/Berlin"), "Europe/Berlin");
  ScopedTimeZone rule("JST-9");
  EXPECT_EQ(ItemZoneName(ZoneMode::Local, ""), "");
}

// The definition: the offset at the start of the first year, then each change up to the end of
// the last year, each as one observance with the wall time before the change as DTSTART.
TEST(ZoneDefinitionTest, ObservancesOfTheYearsAsked) {
  EXPECT_EQ(ZoneDefinition("Europe/London", 2024, 2025),
            "BEGIN:VTIMEZONE\r\nTZID:Europe/London\r\n"
            "BEGIN:STANDARD\r\nDTSTART:20240101T000000\r\nTZOFFSETFROM:+0000\r\nTZOFFSETTO:+0000\r\nTZNAME:GMT\r\n"
            "END:STANDARD\r\n"
            "BEGIN:DAYLIGHT\r\nDTSTART:20240331T010000\r\nTZOFFSETFROM:+0000\r\nTZOFFSETTO:+0100\r\nTZNAME:BST\r\n"
            "END:DAYLIGHT\r\n"
            "BEGIN:STANDARD\r\nDTSTART:20241027T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0000\r\nTZNAME:GMT\r\n"
            "END:STANDARD\r\n"
            "BEGIN:DAYLIGHT\r\nDTSTART:20250330T010000\r\nTZOFFSETFROM:+0000\r\nTZOFFSETTO:+0100\r\nTZNAME:BST\r\n"
            "END:DAYLIGHT\r\n"
            "BEGIN:STANDARD\r\nDTSTART:20251026T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0000\r\nTZNAME:GMT\r\n"
            "END:STANDARD\r\n"
            "END:VTIMEZONE\r\n");
  // No change in the years: the one offset. Seconds in an offset are written.
  EXPECT_EQ(ZoneDefinition("Asia/Tokyo", 2024, 2025),
            "BEGIN:VTIMEZONE\r\nTZID:Asia/Tokyo\r\nBEGIN:STANDARD\r\nDTSTART:20240101T000000\r\n"
            "TZOFFSETFROM:+0900\r\nTZOFFSETTO:+0900\r\nTZNAME:JST\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n");
  EXPECT_NE(ZoneDefinition("Africa/Monrovia", 1971, 1972).find("TZOFFSETFROM:-004430\r\nTZOFFSETTO:+0000\r\n"),
            std::string::npos);
  // Years are kept where a DATE-TIME can hold them.
  const std::string last = ZoneDefinition("Europe/Berlin", 9999, 10000);
  EXPECT_NE(last.find("DTSTART:99991031T030000"), std::string::npos) << last;
  EXPECT_EQ(last.find("DTSTART:1000"), std::string::npos) << last;
  EXPECT_EQ(ZoneDefinition("JST-9", 2024, 2025), "");
}

// Wall times of a zone to UTC, and how readers take them: a skipped time with the offset before
// the gap, a repeated one as its first occurrence.
TEST(ZoneTimeTest, Table) {
  struct Case {
    const char* name;
    const char* zone;
    SYSTEMTIME wall;
    const char* utc;
    const char* existing;  // the wall time as readers take it
  };
  const Case cases[] = {
      {"summer", "Europe/Berlin", At(2024, 6, 12, 8), "2024-06-12 06:00", "2024-06-12 08:00"},
      {"winter", "Europe/Berlin", At(2024, 1, 12, 8), "2024-01-12 07:00", "2024-01-12 08:00"},
      {"no summer time", "Asia/Tokyo", At(2024, 6, 12, 8), "2024-06-11 23:00", "2024-06-12 08:00"},
      {"UTC", "UTC", At(2024, 6, 12, 8), "2024-06-12 08:00", "2024-06-12 08:00"},
      {"before the gap", "Europe/Berlin", At(2026, 3, 29, 1, 59), "2026-03-29 00:59", "2026-03-29 01:59"},
      {"in the gap", "Europe/Berlin", At(2026, 3, 29, 2, 30), "2026-03-29 01:30", "2026-03-29 03:30"},
      {"after the gap", "Europe/Berlin", At(2026, 3, 29, 3, 0), "2026-03-29 01:00", "2026-03-29 03:00"},
      {"in the gap, west of UTC", "America/New_York", At(2024, 3, 10, 2, 30), "2024-03-10 07:30",
       "2024-03-10 03:30"},
      {"repeated: the first time", "Europe/Berlin", At(2026, 10, 25, 2, 30), "2026-10-25 00:30",
       "2026-10-25 02:30"},
      {"repeated, west of UTC", "America/New_York", At(2024, 11, 3, 1, 30), "2024-11-03 05:30",
       "2024-11-03 01:30"},
      {"after the repeat", "Europe/Berlin", At(2026, 10, 25, 3, 0), "2026-10-25 02:00", "2026-10-25 03:00"},
      {"a date line crossed", "Pacific/Apia", At(2011, 12, 31, 12), "2011-12-30 22:00", "2011-12-31 12:00"},
      // libical alone turns summer offsets wrong well before 3000; the rules of today go on.
      {"far future summer", "Europe/Berlin", At(2999, 7, 1, 8), "2999-07-01 06:00", "2999-07-01 08:00"},
      {"far future winter", "Europe/Berlin", At(2999, 12, 31, 23, 30), "2999-12-31 22:30",
       "2999-12-31 23:30"},
      {"far future gap", "Europe/Berlin", At(2500, 3, 28, 2, 30), "2500-03-28 01:30", "2500-03-28 03:30"},
  };
  for (const Case& c : cases) {
    SYSTEMTIME utc{}, existing{};
    ASSERT_TRUE(ZoneTimeToUtc(c.wall, c.zone, &utc)) << c.name;
    ASSERT_TRUE(ExistingZoneTime(c.wall, c.zone, &existing)) << c.name;
    EXPECT_EQ(SystemTimeText(utc), c.utc) << c.name;
    EXPECT_EQ(SystemTimeText(existing), c.existing) << c.name;
  }
  SYSTEMTIME untouched = At(1, 1, 1);
  EXPECT_FALSE(ZoneTimeToUtc(At(2024, 6, 12, 8), "JST-9", &untouched));
  EXPECT_EQ(SystemTimeText(untouched), "0001-01-01 00:00");
}

}  // namespace
