#include "platform/time_zone.h"

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

constexpr int64_t SecondsPerDay = 86400;
// 400 Gregorian years are 146097 days, a whole number of weeks: dates and weekdays repeat.
constexpr int64_t CycleSeconds = 146097 * SecondsPerDay;
// libical expands a zone's rules only so far ahead (in 3.0 its offsets turn wrong before 3000);
// moments from this year on are taken back by whole cycles.
constexpr int RulesRepeatFromYear = 2400;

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

// A zone read from the database, freed on every path; null when it cannot be read.
class Zone {
 public:
  explicit Zone(const std::string& name) {
    if (!IsZoneNameShape(name)) return;
    icalcomponent* definition = icaltzutil_fetch_timezone(name.c_str());
    if (definition == nullptr) return;
    zone_ = icaltimezone_new();
    if (zone_ == nullptr || icaltimezone_set_component(zone_, definition) == 0) {
      icalcomponent_free(definition);
      if (zone_ != nullptr) icaltimezone_free(zone_, 1);
      zone_ = nullptr;
    }
  }
  ~Zone() {
    if (zone_ != nullptr) icaltimezone_free(zone_, 1);
  }
  Zone(const Zone&) = delete;
  Zone& operator=(const Zone&) = delete;

  icaltimezone* get() const { return zone_; }

 private:
  icaltimezone* zone_ = nullptr;
};

// Seconds since 1970-01-01 00:00 of the record's date and time, read as if it were UTC.
int64_t SecondsOf(const SYSTEMTIME& time) {
  return DaysFromCivil(time.wYear, time.wMonth, time.wDay) * SecondsPerDay + time.wHour * 3600 +
         time.wMinute * 60 + time.wSecond;
}

SYSTEMTIME TimeOf(int64_t seconds) {
  SYSTEMTIME time{};
  int64_t days = seconds / SecondsPerDay;
  int64_t rest = seconds % SecondsPerDay;
  if (rest < 0) {
    rest += SecondsPerDay;
    --days;
  }
  int64_t year;
  int month, day;
  CivilFromDays(days, &year, &month, &day);
  time.wYear = static_cast<uint16_t>(year);
  time.wMonth = static_cast<uint16_t>(month);
  time.wDay = static_cast<uint16_t>(day);
  time.wHour = static_cast<uint16_t>(rest / 3600);
  time.wMinute = static_cast<uint16_t>(rest % 3600 / 60);
  time.wSecond = static_cast<uint16_t>(rest % 60);
  return time;
}

// The zone's offset from UTC, in seconds, at the UTC moment utc.
int OffsetAt(icaltimezone* zone, int64_t utc) {
  static const int64_t rulesRepeatFrom = DaysFromCivil(RulesRepeatFromYear, 1, 1) * SecondsPerDay;
  if (utc >= rulesRepeatFrom) utc -= ((utc - rulesRepeatFrom) / CycleSeconds + 1) * CycleSeconds;
  const SYSTEMTIME fields = TimeOf(utc);
  icaltimetype moment = icaltime_null_time();
  moment.year = fields.wYear;
  moment.month = fields.wMonth;
  moment.day = fields.wDay;
  moment.hour = fields.wHour;
  moment.minute = fields.wMinute;
  moment.second = fields.wSecond;
  moment.zone = icaltimezone_get_utc_timezone();
  int isDaylight = 0;
  return icaltimezone_get_utc_offset_of_utc_time(zone, &moment, &isDaylight);
}

// The UTC moment of a wall time, in seconds: of the offsets in force a day before and a day
// after, those that give back the wall time are its occurrences, and the earlier one is taken;
// when neither does, the time was skipped and the offset before the gap applies. (No zone
// changes its offset twice within two days.)
int64_t WallToUtcSeconds(icaltimezone* zone, const SYSTEMTIME& wall) {
  const int64_t local = SecondsOf(wall);
  const int before = OffsetAt(zone, local - SecondsPerDay);
  const int after = OffsetAt(zone, local + SecondsPerDay);
  const bool beforeFits = OffsetAt(zone, local - before) == before;
  const bool afterFits = OffsetAt(zone, local - after) == after;
  if (beforeFits && afterFits) return std::min(local - before, local - after);
  if (afterFits) return local - after;
  return local - before;
}

}  // namespace

bool IsKnownZone(const std::string& name) { return Zone(name).get() != nullptr; }

std::string LocalZoneName(const LocalZoneSources& sources) {
  if (sources.tz != nullptr) {
    const std::string name = sources.tz[0] == ':' ? sources.tz + 1 : sources.tz;
    return IsKnownZone(name) ? name : std::string();
  }
  char target[PATH_MAX];
  const ssize_t length = readlink(sources.localtimeLink.c_str(), target, sizeof target);
  if (length > 0 && static_cast<size_t>(length) < sizeof target) {
    namespace fs = std::filesystem;
    fs::path linked(std::string(target, static_cast<size_t>(length)));
    if (linked.is_relative()) linked = fs::path(sources.localtimeLink).parent_path() / linked;
    linked = linked.lexically_normal();
    std::error_code ignored;
    const fs::path directories[] = {sources.zoneDirectory, fs::weakly_canonical(sources.zoneDirectory, ignored)};
    for (const fs::path& directory : directories) {
      const std::string name = linked.lexically_relative(directory.lexically_normal()).generic_string();
      if (!name.starts_with("..") && IsKnownZone(name)) return name;
    }
  }
  std::ifstream file(sources.timezoneFile);
  std::string line;
  if (std::getline(file, line)) {
    const size_t first = line.find_first_not_of(" \t\r");
    const size_t last = line.find_last_not_of(" \t\r");
    const std::string name = first == std::string::npos ? "" : line.substr(first, last - first + 1);
    if (IsKnownZone(name)) return name;
  }
  return {};
}

std::string LocalZoneName() {
  return LocalZoneName({std::getenv("TZ"), "/etc/localtime", "/etc/timezone", icaltzutil_get_zone_directory()});
}

std::string ItemZoneName(ZoneMode mode, const std::string& zoneName) {
  switch (mode) {
    case ZoneMode::Named:
      return zoneName;
    case ZoneMode::Floating:
      return {};
    case ZoneMode::Local:
      break;
  }
  return LocalZoneName();
}

icalcomponent* NewZoneDefinition(const std::string& name) {
  const Zone zone(name);
  if (zone.get() == nullptr) return nullptr;
  icalcomponent* definition = icalcomponent_new_clone(icaltimezone_get_component(zone.get()));
  if (definition == nullptr) return nullptr;
  // libical names its zones with a prefix of its own; readers look the plain name up.
  icalproperty* tzid = icalcomponent_get_first_property(definition, ICAL_TZID_PROPERTY);
  if (tzid == nullptr) icalcomponent_add_property(definition, icalproperty_new_tzid(name.c_str()));
  else icalproperty_set_tzid(tzid, name.c_str());
  return definition;
}

bool ZoneTimeToUtc(const SYSTEMTIME& wall, const std::string& zone, SYSTEMTIME* utc) {
  const Zone read(zone);
  if (read.get() == nullptr) return false;
  *utc = TimeOf(WallToUtcSeconds(read.get(), wall));
  return true;
}

bool ExistingZoneTime(const SYSTEMTIME& wall, const std::string& zone, SYSTEMTIME* existing) {
  const Zone read(zone);
  if (read.get() == nullptr) return false;
  const int64_t utc = WallToUtcSeconds(read.get(), wall);
  *existing = TimeOf(utc + OffsetAt(read.get(), utc));
  return true;
}
