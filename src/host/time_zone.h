// Time zones of the system's zone database (the TZif files of tzdata, read with CCTZ, which
// handles their 64-bit data and the rule for the years after their last transition): whether a
// name is a zone, which zone is the local one, the name a zone is written under, wall-clock
// times of a zone turned into instants and back, and a zone's VTIMEZONE for the years an item
// uses. Times are the host's own: civil times and instants (ground/civil_time.h).
// The one source of every offset in the program; the iCalendar writer takes its definitions
// from here.
//
// A wall time that a zone skips (the hour lost in spring) or repeats (autumn) is read as RFC 5545
// says a reader must: a skipped time with the offset in force before the gap (02:30 in a gap of
// one hour is 03:30 of the new offset), a repeated one as its first occurrence.
#pragma once

#include <optional>
#include <string>

#include "ground/civil_time.h"

// Where the local zone comes from: the value of TZ (null: unset), the link /etc/localtime, the
// file /etc/timezone and the directory of the zone database. Tests give their own.
struct LocalZoneSources {
  const char* tz;
  std::string localtimeLink;
  std::string timezoneFile;
  std::string zoneDirectory;
};

// The sources of this process: its TZ, /etc/localtime, /etc/timezone and the zone directory
// (TZDIR when set, else /usr/share/zoneinfo).
LocalZoneSources SystemZoneSources();

// True when name is a zone of the database, such as "Asia/Tokyo", "UTC" or "posix/Asia/Tokyo":
// a relative path of letters, digits and "/_+-." without "." or ".." steps, whose file is a zone.
bool IsKnownZone(const std::string& name);

// The name a known zone is written and computed under: a leading "posix/" (the same zone) or
// "right/" (the zone counting leap seconds, which calendar times do not) dropped, and a name
// that is a link to the local zone file resolved as that file is (see LocalZoneName). Empty
// when name is no zone or names the local zone and that cannot be named.
std::string ZoneName(const std::string& name, const LocalZoneSources& sources);

// The zone the C library uses for local time, when it can be named: when TZ is set it alone
// decides (a known zone name, with or without a leading colon, through ZoneName; anything else,
// such as the rule "JST-9", names none); otherwise the target of the localtime link below the
// zone directory, else the first line of the timezone file. Empty when no zone can be named.
std::string LocalZoneName(const LocalZoneSources& sources);
std::string LocalZoneName();  // from SystemZoneSources()

// True when a zone (as ZoneName gives it) is UTC at all times: offset 0 and no change at all in
// the database (UTC, Etc/UTC, Etc/UCT, Zulu, Universal, GMT, Etc/GMT+0, Etc/Greenwich and their
// links; not Europe/London, nor Africa/Abidjan, which kept local mean time until 1912). Its
// times are UTC times.
bool IsUtcZone(const std::string& zone);

// How a zone's clocks show a wall time: once, never (skipped) or twice (repeated).
enum class WallTimeKind { Unique, Skipped, Repeated };

// The instant of a wall time in a zone that ZoneName gave, as readers take it (see above), and
// its kind when kind is not null; nothing, *kind unchanged, when the zone cannot be read.
std::optional<Instant> ZoneTimeToUtc(const CivilTime& wall, const std::string& zone, WallTimeKind* kind = nullptr);

// What a zone's clocks show at an instant, and the zone's offset from UTC then, in seconds.
struct ZoneReading {
  CivilTime wall;
  int offset;
};

// The zone's reading of instant; nothing when the zone cannot be read.
std::optional<ZoneReading> UtcToZoneTime(Instant instant, const std::string& zone);

// The wall time as readers take it: a skipped time moved forward by the gap, others unchanged;
// nothing when the zone cannot be read.
std::optional<CivilTime> ExistingZoneTime(const CivilTime& wall, const std::string& zone);

// The zone's VTIMEZONE, with TZID zone and CRLF line ends, unfolded: one observance for the
// offset in force at the start of firstYear and one for each change until the end of lastYear
// (wall years of the zone), each with a single DTSTART, so that a reader gets the database's
// offset at every instant of those years. Years are kept within 1 to 9999. Empty when the zone
// cannot be read.
std::string ZoneDefinition(const std::string& zone, int firstYear, int lastYear);
