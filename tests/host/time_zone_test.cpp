// Time zones: which names are zones, which zone is local from TZ and the system's files, a
// zone's definition under its plain name, and wall times turned into UTC where a zone skips or
// repeats them and far in the future.
#include "host/time_zone.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "support/calendar_files.h"
#include "support/system_time.h"

namespace {

TEST(IsKnownZoneTest, Table) {
  const struct {
    const char* name;
    bool known;
  } cases[] = {
      {"Asia/Tokyo", true},
      {"Europe/Berlin", true},
      {"UTC", true},
      {"Etc/UTC", true},
      {"America/Argentina/Buenos_Aires", true},
      {"", false},
      {"JST-9", false},
      {"Nowhere/Atlantis", false},
      {"Asia", false},  // a directory
      {"/usr/share/zoneinfo/Asia/Tokyo", false},
      {"../zoneinfo/Asia/Tokyo", false},
      {"Asia/../Asia/Tokyo", false},
      {"Asia//Tokyo", false},
      {"./UTC", false},
      {"Asia/Tokyo ", false},
      {"zone.tab", false},
      {"posix/Asia/Tokyo", true},
      {"right/Asia/Tokyo", true},  // the right/ file counts leap seconds
      {"posix/Nowhere", false},
      {"right/", false},
      {"posix", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsKnownZone(c.name), c.known) << '"' << c.name << '"';
}

// The local zone from each kind of source, in a scratch directory that stands for /etc and a
// zone directory of its own name (the zone files themselves are the system's).
// UTC at all times: offset 0, never summer time, no change in the database's whole history.
TEST(IsUtcZoneTest, Table) {
  const struct {
    const char* name;
    bool utc;
  } cases[] = {
      {"UTC", true},
      {"Etc/UTC", true},
      {"Etc/UCT", true},
      {"Zulu", true},
      {"Etc/Zulu", true},
      {"Universal", true},
      {"GMT", true},
      {"Etc/GMT", true},
      {"Etc/GMT+0", true},
      {"Etc/Greenwich", true},
      {"Europe/London", false},       // GMT in winter only
      {"Africa/Abidjan", false},      // GMT since 1912, local mean time before
      {"Atlantic/Reykjavik", false},  // GMT since 1968
      {"Etc/GMT-1", false},
      {"Asia/Tokyo", false},
      {"", false},
      {"Nowhere/Atlantis", false},
      {"UTC0", false},  // a rule, not a zone name
  };
  for (const auto& c : cases) EXPECT_EQ(IsUtcZone(c.name), c.utc) << '"' << c.name << '"';
}

TEST(LocalZoneNameTest, Table) {
  ScopedDataHome scratch;
  const std::string etc = scratch.path() + "/etc";
  std::filesystem::create_directories(etc);
  const std::string zoneDirectory = SystemZoneSources().zoneDirectory;
  struct Case {
    const char* name;
    const char* tz;        // null: unset
    std::string linkTo;    // what localtime points at; "": no link
    const char* timezone;  // the timezone file's content; null: no file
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
       std::filesystem::path(zoneDirectory + "/Asia/Tokyo").lexically_relative(etc).string(), nullptr, "Asia/Tokyo"},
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

// The name a zone is written under: the posix/ and right/ trees are the zone itself, and a name
// that links to the local zone file is the local zone. The zone directory here is a scratch one
// (TZDIR) of links to the system's zones, with its own localtime link.
TEST(ZoneNameTest, Table) {
  namespace fs = std::filesystem;
  ScopedDataHome scratch;
  const std::string system = SystemZoneSources().zoneDirectory;
  const std::string directory = scratch.path() + "/zoneinfo";
  const std::string etc = scratch.path() + "/etc";
  fs::create_directories(directory);
  fs::create_directories(etc);
  for (const char* tree : {"Europe", "Asia", "posix", "right"})
    fs::create_directory_symlink(system + "/" + tree, directory + "/" + tree);
  fs::create_symlink(etc + "/localtime", directory + "/localtime");
  fs::create_symlink("localtime", directory + "/Here");  // a link to the link
  fs::create_symlink(directory + "/Europe/Berlin", etc + "/localtime");
  ScopedVariable zoneDirectory("TZDIR", directory.c_str());
  const LocalZoneSources sources{nullptr, etc + "/localtime", etc + "/timezone", directory};
  const struct {
    const char* name;
    const char* written;
  } cases[] = {
      {"Asia/Tokyo", "Asia/Tokyo"},
      {"posix/Asia/Tokyo", "Asia/Tokyo"},
      {"right/Asia/Tokyo", "Asia/Tokyo"},
      {"localtime", "Europe/Berlin"},
      {"Here", "Europe/Berlin"},
      {"posix/Nowhere", ""},
      {"JST-9", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ZoneName(c.name, sources), c.written) << c.name;
  EXPECT_EQ(LocalZoneName({"localtime", etc + "/localtime", etc + "/timezone", directory}), "Europe/Berlin");
  EXPECT_EQ(LocalZoneName({":posix/Asia/Tokyo", etc + "/localtime", etc + "/timezone", directory}), "Asia/Tokyo");
  // A local file that names the link itself names no zone, rather than going round.
  fs::remove(etc + "/localtime");
  std::ofstream(etc + "/timezone") << "Here\n";
  EXPECT_EQ(ZoneName("localtime", sources), "");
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
    CivilTime wall;
    const char* utc;
    const char* existing;  // the wall time as readers take it
    WallTimeKind kind = WallTimeKind::Unique;
  };
  const Case cases[] = {
      {"summer", "Europe/Berlin", CivilTime{2024, 6, 12, 8}, "2024-06-12 06:00", "2024-06-12 08:00"},
      {"winter", "Europe/Berlin", CivilTime{2024, 1, 12, 8}, "2024-01-12 07:00", "2024-01-12 08:00"},
      {"no summer time", "Asia/Tokyo", CivilTime{2024, 6, 12, 8}, "2024-06-11 23:00", "2024-06-12 08:00"},
      {"UTC", "UTC", CivilTime{2024, 6, 12, 8}, "2024-06-12 08:00", "2024-06-12 08:00"},
      {"before the gap", "Europe/Berlin", CivilTime{2026, 3, 29, 1, 59}, "2026-03-29 00:59", "2026-03-29 01:59"},
      {"in the gap", "Europe/Berlin", CivilTime{2026, 3, 29, 2, 30}, "2026-03-29 01:30", "2026-03-29 03:30",
       WallTimeKind::Skipped},
      {"after the gap", "Europe/Berlin", CivilTime{2026, 3, 29, 3, 0}, "2026-03-29 01:00", "2026-03-29 03:00"},
      {"in the gap, west of UTC", "America/New_York", CivilTime{2024, 3, 10, 2, 30}, "2024-03-10 07:30",
       "2024-03-10 03:30", WallTimeKind::Skipped},
      {"repeated: the first time", "Europe/Berlin", CivilTime{2026, 10, 25, 2, 30}, "2026-10-25 00:30",
       "2026-10-25 02:30", WallTimeKind::Repeated},
      {"repeated, west of UTC", "America/New_York", CivilTime{2024, 11, 3, 1, 30}, "2024-11-03 05:30",
       "2024-11-03 01:30", WallTimeKind::Repeated},
      {"after the repeat", "Europe/Berlin", CivilTime{2026, 10, 25, 3, 0}, "2026-10-25 02:00", "2026-10-25 03:00"},
      {"a date line crossed", "Pacific/Apia", CivilTime{2011, 12, 31, 12}, "2011-12-30 22:00", "2011-12-31 12:00"},
      // libical alone turns summer offsets wrong well before 3000; the rules of today go on.
      {"far future summer", "Europe/Berlin", CivilTime{2999, 7, 1, 8}, "2999-07-01 06:00", "2999-07-01 08:00"},
      {"far future winter", "Europe/Berlin", CivilTime{2999, 12, 31, 23, 30}, "2999-12-31 22:30", "2999-12-31 23:30"},
      {"far future gap", "Europe/Berlin", CivilTime{2500, 3, 28, 2, 30}, "2500-03-28 01:30", "2500-03-28 03:30",
       WallTimeKind::Skipped},
      // Rules after the years of the file's own data, and rules that libical read wrongly.
      {"after 2038, late in the day", "America/Santiago", CivilTime{2089, 9, 3, 23, 30}, "2089-09-04 03:30",
       "2089-09-03 23:30"},
      {"after 2038, a gap at 02:45", "Pacific/Chatham", CivilTime{2071, 9, 27, 3, 15}, "2071-09-26 14:30",
       "2071-09-27 04:15", WallTimeKind::Skipped},
      {"half an hour behind, from 2038", "America/St_Johns", CivilTime{2076, 4, 23, 8}, "2076-04-23 10:30",
       "2076-04-23 08:00"},
      {"a gap of one hour only", "America/St_Johns", CivilTime{2053, 3, 9, 2, 0}, "2053-03-09 05:30",
       "2053-03-09 03:00", WallTimeKind::Skipped},
      {"\"Sunday on or after\" in winter", "Europe/London", CivilTime{1977, 12, 1, 12}, "1977-12-01 12:00",
       "1977-12-01 12:00"},
      {"a fixed-date rule", "Africa/Cairo", CivilTime{1987, 1, 15, 8}, "1987-01-15 06:00", "1987-01-15 08:00"},
      {"last Thursday at 24:00", "Africa/Cairo", CivilTime{2041, 10, 30, 12}, "2041-10-30 09:00", "2041-10-30 12:00"},
  };
  for (const Case& c : cases) {
    WallTimeKind kind{};
    const std::optional<Instant> utc = ZoneTimeToUtc(c.wall, c.zone, &kind);
    ASSERT_TRUE(utc) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
    const std::optional<CivilTime> existing = ExistingZoneTime(c.wall, c.zone);
    ASSERT_TRUE(existing) << c.name;
    EXPECT_EQ(InstantText(*utc), c.utc) << c.name;
    EXPECT_EQ(CivilText(*existing), c.existing) << c.name;
  }
  WallTimeKind untouched = WallTimeKind::Repeated;
  EXPECT_EQ(ZoneTimeToUtc(CivilTime{2024, 6, 12, 8}, "JST-9", &untouched), std::nullopt);
  EXPECT_EQ(untouched, WallTimeKind::Repeated);
  EXPECT_EQ(ExistingZoneTime(CivilTime{2024, 6, 12, 8}, "JST-9"), std::nullopt);
}

// An instant to the zone's wall time, with the offset.
TEST(ZoneTimeTest, FromUtc) {
  std::optional<ZoneReading> reading = UtcToZoneTime(UtcInstant(CivilTime{2024, 6, 10, 23, 30}), "Asia/Tokyo");
  ASSERT_TRUE(reading);
  EXPECT_EQ(CivilText(reading->wall), "2024-06-11 08:30");
  EXPECT_EQ(DayOfWeek(reading->wall), 2);
  EXPECT_EQ(reading->offset, 9 * 3600);
  reading = UtcToZoneTime(UtcInstant(CivilTime{2076, 4, 23, 10, 30}), "America/St_Johns");
  ASSERT_TRUE(reading);
  EXPECT_EQ(CivilText(reading->wall), "2076-04-23 08:00");
  EXPECT_EQ(DayOfWeek(reading->wall), 4);
  EXPECT_EQ(reading->offset, -(2 * 3600 + 30 * 60));
  EXPECT_EQ(UtcToZoneTime(UtcInstant(CivilTime{2024, 6, 10}), "JST-9"), std::nullopt);
}

}  // namespace
