// The zone database through CCTZ: names, the local zone, wall times and UTC, VTIMEZONE text.
#include "host/time_zone.h"

#include <cctz/civil_time.h>
#include <cctz/time_zone.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "ground/text_rules.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* DefaultZoneDirectory = "/usr/share/zoneinfo";

// Prefixes of the database's other trees: "posix/" holds the same zones, "right/" the same ones
// counting leap seconds, which calendar times (and CCTZ) do not.
constexpr const char* ZoneTreePrefixes[] = {"posix/", "right/"};

// A chain of symbolic links longer than this is taken as a loop.
constexpr int MaxLinkSteps = 40;

bool IsZoneNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '_' ||
         c == '+' || c == '-' || c == '.';
}

// A relative path inside the zone directory: no empty, "." or ".." step, no odd character.
bool IsZoneNameShape(const std::string& name) {
  if (name.empty()) return false;
  size_t stepStart = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/') {
      if (!IsZoneNameCharacter(name[i])) return false;
      continue;
    }
    const std::string step = name.substr(stepStart, i - stepStart);
    if (step.empty() || step == "." || step == "..") return false;
    stepStart = i + 1;
  }
  return true;
}

// The name without a leading "posix/" or "right/"; name itself when it has neither.
std::string WithoutTreePrefix(const std::string& name) {
  for (const char* prefix : ZoneTreePrefixes)
    if (name.starts_with(prefix)) return name.substr(std::char_traits<char>::length(prefix));
  return name;
}

std::string SystemZoneDirectory() {
  const char* directory = std::getenv("TZDIR");
  return IsSet(directory) ? directory : DefaultZoneDirectory;
}

// Loads a zone by name (a prefixed name as the zone without the prefix); false when the name
// has not the shape of a zone name or its file is no zone. CCTZ keeps each zone it loaded.
bool LoadZone(const std::string& name, cctz::time_zone* zone) {
  if (!IsZoneNameShape(name)) return false;
  return cctz::load_time_zone(WithoutTreePrefix(name), zone);
}

cctz::civil_second CivilOf(const CivilTime& time) {
  return cctz::civil_second(time.year, time.month, time.day, time.hour, time.minute, time.second);
}

CivilTime TimeOf(const cctz::civil_second& civil) {
  return CivilTime{civil.year(), civil.month(), civil.day(), civil.hour(), civil.minute(), civil.second()};
}

using TimePoint = cctz::time_point<cctz::seconds>;

TimePoint PointOf(Instant instant) { return TimePoint{} + cctz::seconds(instant.seconds); }
Instant InstantOf(TimePoint point) { return Instant{(point - TimePoint{}).count()}; }

// True when following path's chain of symbolic links reaches target (both compared as written,
// made normal).
bool LinksTo(fs::path path, const fs::path& target) {
  const fs::path wanted = target.lexically_normal();
  for (int step = 0; step < MaxLinkSteps; ++step) {
    if (path.lexically_normal() == wanted) return true;
    char linked[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), linked, sizeof linked);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof linked) return false;
    fs::path next(std::string(linked, static_cast<size_t>(length)));
    path = next.is_relative() ? path.parent_path() / next : next;
  }
  return false;
}

std::string NameOf(const std::string& name, const LocalZoneSources& sources, bool mayBeLocal);

// The local zone as the system's files name it, TZ not consulted: the target of the localtime
// link below the zone directory, else the first line of the timezone file.
std::string LocalZoneFromFiles(const LocalZoneSources& sources) {
  char target[PATH_MAX];
  const ssize_t length = readlink(sources.localtimeLink.c_str(), target, sizeof target);
  if (length > 0 && static_cast<size_t>(length) < sizeof target) {
    fs::path linked(std::string(target, static_cast<size_t>(length)));
    if (linked.is_relative()) linked = fs::path(sources.localtimeLink).parent_path() / linked;
    linked = linked.lexically_normal();
    std::error_code ignored;
    const fs::path directories[] = {sources.zoneDirectory, fs::weakly_canonical(sources.zoneDirectory, ignored)};
    for (const fs::path& directory : directories) {
      const std::string name = linked.lexically_relative(directory.lexically_normal()).generic_string();
      if (name.starts_with("..")) continue;
      const std::string resolved = NameOf(name, sources, false);
      if (!resolved.empty()) return resolved;
    }
  }
  std::ifstream file(sources.timezoneFile);
  std::string line;
  if (std::getline(file, line)) {
    const std::string_view name = TrimBlanks(std::string_view(line));
    if (!name.empty()) return NameOf(std::string(name), sources, false);
  }
  return {};
}

// ZoneName; a name that links to the local zone file gives the local zone only when
// mayBeLocal (so that a local file naming such a link cannot go round).
std::string NameOf(const std::string& name, const LocalZoneSources& sources, bool mayBeLocal) {
  if (!IsKnownZone(name)) return {};
  if (LinksTo(fs::path(sources.zoneDirectory) / name, sources.localtimeLink))
    return mayBeLocal ? LocalZoneFromFiles(sources) : std::string();
  return WithoutTreePrefix(name);
}

std::string OffsetText(int seconds) {
  const char sign = seconds < 0 ? '-' : '+';
  const int magnitude = seconds < 0 ? -seconds : seconds;
  char text[16];
  if (magnitude % 60 == 0)
    std::snprintf(text, sizeof text, "%c%02d%02d", sign, magnitude / 3600, magnitude / 60 % 60);
  else
    std::snprintf(text, sizeof text, "%c%02d%02d%02d", sign, magnitude / 3600, magnitude / 60 % 60, magnitude % 60);
  return text;
}

std::string DateTimeText(const cctz::civil_second& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", static_cast<int>(time.year()), time.month(), time.day(),
                time.hour(), time.minute(), time.second());
  return text;
}

// A zone abbreviation as a TZNAME value: the database's are letters, digits, "+" and "-"; any
// other character is dropped rather than escaped.
std::string AbbreviationText(const std::string& abbreviation) {
  std::string text;
  for (char c : abbreviation)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-') text += c;
  return text;
}

// One STANDARD or DAYLIGHT observance: from onset (the wall time in the offset before it) on,
// the offset is to.
std::string Observance(const cctz::civil_second& onset, int from, const cctz::time_zone::absolute_lookup& to) {
  const char* kind = to.is_dst ? "DAYLIGHT" : "STANDARD";
  std::string text = std::string("BEGIN:") + kind + "\r\nDTSTART:" + DateTimeText(onset) +
                     "\r\nTZOFFSETFROM:" + OffsetText(from) + "\r\nTZOFFSETTO:" + OffsetText(to.offset) + "\r\n";
  const std::string name = AbbreviationText(to.abbr);
  if (!name.empty()) text += "TZNAME:" + name + "\r\n";
  return text + "END:" + kind + "\r\n";
}

// CCTZ lists the changes of a zone's last rule (the one after its file's data, which runs to
// 2037) up to 2437 only. The rule repeats every 400 Gregorian years, a whole number of weeks, so
// a later change is found 400 years earlier and moved back.
constexpr int64_t RuleCycleSeconds = 146097 * SecondsPerDay;
constexpr int RuleListedUntilYear = 2437;

// The first change of the zone's offset (or of its name) after at: its moment and its wall
// time before the change; false when there is none.
bool NextChange(const cctz::time_zone& zone, TimePoint at, TimePoint* moment, cctz::civil_second* before) {
  static const TimePoint listedUntil =
      cctz::convert(cctz::civil_second(RuleListedUntilYear, 1, 1, 0, 0, 0), cctz::utc_time_zone());
  const int64_t cycles = at < listedUntil ? 0 : (at - listedUntil).count() / RuleCycleSeconds + 1;
  const cctz::seconds shift(cycles * RuleCycleSeconds);
  cctz::time_zone::civil_transition change;
  if (!zone.next_transition(at - shift, &change)) return false;
  *moment = zone.lookup(change.to).trans + shift;
  *before = change.from + shift.count();
  return true;
}

// The earliest instant that a wall time can denote in the zone.
TimePoint EarliestInstant(const cctz::time_zone& zone, const cctz::civil_second& wall) {
  const cctz::time_zone::civil_lookup found = zone.lookup(wall);
  return std::min({found.pre, found.trans, found.post});
}

}  // namespace

LocalZoneSources SystemZoneSources() {
  return {std::getenv("TZ"), "/etc/localtime", "/etc/timezone", SystemZoneDirectory()};
}

bool IsKnownZone(const std::string& name) {
  cctz::time_zone zone;
  if (!LoadZone(name, &zone)) return false;
  if (WithoutTreePrefix(name) == name) return true;
  // A prefixed name is a zone only where the database has that tree.
  struct stat status {};
  return stat((SystemZoneDirectory() + "/" + name).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string ZoneName(const std::string& name, const LocalZoneSources& sources) { return NameOf(name, sources, true); }

std::string LocalZoneName(const LocalZoneSources& sources) {
  if (sources.tz != nullptr) return ZoneName(sources.tz[0] == ':' ? sources.tz + 1 : sources.tz, sources);
  return LocalZoneFromFiles(sources);
}

std::string LocalZoneName() { return LocalZoneName(SystemZoneSources()); }

bool IsUtcZone(const std::string& zone) {
  cctz::time_zone read;
  if (!LoadZone(zone, &read)) return false;
  const cctz::time_zone::absolute_lookup epoch = read.lookup(TimePoint{});
  cctz::time_zone::civil_transition change;
  return epoch.offset == 0 && !epoch.is_dst && !read.next_transition(TimePoint::min(), &change);
}

std::optional<Instant> ZoneTimeToUtc(const CivilTime& wall, const std::string& zone, WallTimeKind* kind) {
  cctz::time_zone read;
  if (!LoadZone(zone, &read)) return std::nullopt;
  const cctz::time_zone::civil_lookup found = read.lookup(CivilOf(wall));
  if (kind != nullptr) {
    switch (found.kind) {
      case cctz::time_zone::civil_lookup::UNIQUE: *kind = WallTimeKind::Unique; break;
      case cctz::time_zone::civil_lookup::SKIPPED: *kind = WallTimeKind::Skipped; break;
      case cctz::time_zone::civil_lookup::REPEATED: *kind = WallTimeKind::Repeated; break;
    }
  }
  // pre reads the time with the offset in force before a change: for a skipped time the offset
  // before the gap, for a repeated one the first occurrence.
  return InstantOf(found.pre);
}

std::optional<ZoneReading> UtcToZoneTime(Instant instant, const std::string& zone) {
  cctz::time_zone read;
  if (!LoadZone(zone, &read)) return std::nullopt;
  const cctz::time_zone::absolute_lookup found = read.lookup(PointOf(instant));
  return ZoneReading{TimeOf(found.cs), found.offset};
}

std::optional<CivilTime> ExistingZoneTime(const CivilTime& wall, const std::string& zone) {
  cctz::time_zone read;
  if (!LoadZone(zone, &read)) return std::nullopt;
  return TimeOf(read.lookup(read.lookup(CivilOf(wall)).pre).cs);
}

std::string ZoneDefinition(const std::string& zone, int firstYear, int lastYear) {
  cctz::time_zone read;
  if (!LoadZone(zone, &read)) return {};
  constexpr int MinYear = 1, MaxYear = 9999;  // the years a DATE-TIME can hold
  firstYear = std::clamp(firstYear, MinYear, MaxYear);
  lastYear = std::clamp(lastYear, firstYear, MaxYear);
  const TimePoint start = EarliestInstant(read, cctz::civil_second(firstYear, 1, 1, 0, 0, 0));
  const TimePoint end = EarliestInstant(read, cctz::civil_second(lastYear + 1, 1, 1, 0, 0, 0));

  const cctz::time_zone::absolute_lookup first = read.lookup(start);
  std::string text = "BEGIN:VTIMEZONE\r\nTZID:" + zone + "\r\n" + Observance(first.cs, first.offset, first);
  TimePoint moment;
  cctz::civil_second onset;
  for (TimePoint at = start; NextChange(read, at, &moment, &onset); at = moment) {
    if (moment >= end || moment <= at || onset.year() > MaxYear) break;
    text += Observance(onset, read.lookup(moment - cctz::seconds(1)).offset, read.lookup(moment));
  }
  return text + "END:VTIMEZONE\r\n";
}
