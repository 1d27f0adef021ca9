// Time zones of the system's zone database (tzdata, read through libical): whether a name is a
// zone, which zone is the local one, a zone's VTIMEZONE under its plain name, and wall-clock
// times of a zone turned into UTC.
//
// A wall time that a zone skips (the hour lost in spring) or repeats (autumn) is read as RFC 5545
// says a reader must: a skipped time with the offset in force before the gap (02:30 in a gap of
// one hour is 03:30 of the new offset), a repeated one as its first occurrence. Zone rules are
// taken as repeating every 400 years after 2400, so far-future times keep today's rules.
#pragma once

#include <libical/ical.h>

#include <string>

#include "platform/config.h"
#include "platform/systime.h"

// True when name is a zone of the database, such as "Asia/Tokyo" or "UTC": a relative path of
// letters, digits and "/_+-." without "." or ".." steps, whose file libical can read.
bool IsKnownZone(const std::string& name);

// Where the local zone comes from: the value of TZ (null: unset), the link /etc/localtime, the
// file /etc/timezone and the directory of the zone database. Tests give their own.
struct LocalZoneSources {
  const char* tz;
  std::string localtimeLink;
  std::string timezoneFile;
  std::string zoneDirectory;
};

// The zone the C library uses for local time, when it can be named: when TZ is set it alone
// decides (a known zone name, with or without a leading colon; anything else, such as the rule
// "JST-9", names none); otherwise the target of the localtime link below the zone directory,
// else the first line of the timezone file. Empty when no zone can be named.
std::string LocalZoneName(const LocalZoneSources& sources);
std::string LocalZoneName();  // from the process's TZ and the system's files

// The zone whose TZID timed items carry under this mode; empty for floating times.
std::string ItemZoneName(ZoneMode mode, const std::string& zoneName);

// The zone's VTIMEZONE with TZID name (not libical's prefixed one), owned by the caller; null
// when the zone is unknown.
icalcomponent* NewZoneDefinition(const std::string& name);

// The UTC moment of a wall time (year, month, day, hour, minute, second) in a known zone. false
// when the zone cannot be read.
bool ZoneTimeToUtc(const SYSTEMTIME& wall, const std::string& zone, SYSTEMTIME* utc);

// The wall time as readers take it: a skipped time moved forward by the gap, others unchanged.
// false when the zone cannot be read.
bool ExistingZoneTime(const SYSTEMTIME& wall, const std::string& zone, SYSTEMTIME* existing);
