// zone-probe: answers questions about zones with the program's own zone code, for scripts that
// compare it with other readers of the zone database.
//
//   zone-probe NAME                    the name the zone is written under ("-" for none)
//   zone-probe --definition NAME FIRST LAST   the VTIMEZONE written for items of those years
//   zone-probe --batch                 questions from standard input, one answer line each
//
// Batch questions, times in seconds from 1970-01-01 00:00:
//   Z NAME   takes NAME as the zone of the following questions; answers "Z" or "Z -" when the
//            name is no zone
//   U T      the UTC moment T: "OFFSET OWN PREVIOUS": the zone's offset from UTC in seconds, and
//            the offsets that the VTIMEZONE written for an item dated in T's wall year, and for
//            one dated in the year before, give at T ("-" when they give none)
//   W T      the wall time T (its fields read as if it were UTC): "KIND UTC", KIND U (unique), S
//            (skipped) or R (repeated), UTC the moment it is read as
// The VTIMEZONE texts are read here by a reader of their own, independent of the writer: the
// offset at a moment is TZOFFSETTO of the observance with the latest onset (DTSTART less
// TZOFFSETFROM) not after it. Exit status: 0, 1 for a bad batch line, 2 for a usage error.

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ground/civil_time.h"
#include "host/time_zone.h"

namespace {

constexpr int UsageError = 2;
constexpr int InputError = 1;

const char* const Usage =
    "usage: zone-probe NAME\n"
    "       zone-probe --definition NAME FIRST_YEAR LAST_YEAR\n"
    "       zone-probe --batch < QUESTIONS\n";

// "+HHMM" or "+HHMMSS" in seconds.
bool readOffset(const std::string& text, int* seconds) {
  if (text.size() != 5 && text.size() != 7) return false;
  if (text[0] != '+' && text[0] != '-') return false;
  const int value = std::stoi(text.substr(1, 2)) * 3600 + std::stoi(text.substr(3, 2)) * 60 +
                    (text.size() == 7 ? std::stoi(text.substr(5, 2)) : 0);
  *seconds = text[0] == '-' ? -value : value;
  return true;
}

// One VTIMEZONE as onsets (UTC seconds) to offsets; empty when the text is not understood.
std::map<int64_t, int> readDefinition(const std::string& text) {
  std::map<int64_t, int> onsets;
  std::istringstream lines(text);
  std::string line, start;
  int from = 0, to = 0;
  bool haveFrom = false, haveTo = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "BEGIN:STANDARD" || line == "BEGIN:DAYLIGHT") {
      start.clear();
      haveFrom = haveTo = false;
    } else if (line.starts_with("DTSTART:")) {
      start = line.substr(8);
    } else if (line.starts_with("TZOFFSETFROM:")) {
      haveFrom = readOffset(line.substr(13), &from);
    } else if (line.starts_with("TZOFFSETTO:")) {
      haveTo = readOffset(line.substr(11), &to);
    } else if (line == "END:STANDARD" || line == "END:DAYLIGHT") {
      int year, month, day, hour, minute, second;
      if (!haveFrom || !haveTo ||
          std::sscanf(start.c_str(), "%4d%2d%2dT%2d%2d%2d", &year, &month, &day, &hour, &minute, &second) != 6)
        return {};
      onsets[SecondsFromCivil(CivilTime{year, month, day, hour, minute, second}) - from] = to;
    }
  }
  return onsets;
}

class Probe {
 public:
  // False when name is no zone.
  bool select(const std::string& name) {
    zone_ = ZoneName(name, SystemZoneSources());
    definitions_.clear();
    return !zone_.empty();
  }

  std::string utc(int64_t moment) {
    const std::optional<ZoneReading> reading = UtcToZoneTime(Instant{moment}, zone_);
    if (!reading) return "-";
    const int year = static_cast<int>(reading->wall.year);
    return std::to_string(reading->offset) + ' ' + definedOffset(year, moment) + ' ' + definedOffset(year - 1, moment);
  }

  std::string wall(int64_t wallSeconds) const {
    WallTimeKind kind;
    const std::optional<Instant> utc = ZoneTimeToUtc(CivilFromSeconds(wallSeconds), zone_, &kind);
    if (!utc) return "-";
    const char* letter = kind == WallTimeKind::Unique ? "U" : kind == WallTimeKind::Skipped ? "S" : "R";
    return std::string(letter) + ' ' + std::to_string(utc->seconds);
  }

 private:
  // The offset at moment by the VTIMEZONE of an item dated in year: the writer covers the year
  // of the item's dates and the year after it.
  std::string definedOffset(int year, int64_t moment) {
    auto found = definitions_.find(year);
    if (found == definitions_.end())
      found = definitions_.emplace(year, readDefinition(ZoneDefinition(zone_, year, year + 1))).first;
    const std::map<int64_t, int>& onsets = found->second;
    auto after = onsets.upper_bound(moment);
    if (after == onsets.begin()) return "-";
    return std::to_string(std::prev(after)->second);
  }

  std::string zone_;
  std::map<int, std::map<int64_t, int>> definitions_;
};

int batch() {
  Probe probe;
  std::string line;
  std::string out;
  while (std::getline(std::cin, line)) {
    if (line.size() < 3 || line[1] != ' ') return InputError;
    const std::string argument = line.substr(2);
    if (line[0] == 'Z') {
      out += probe.select(argument) ? "Z\n" : "Z -\n";
      continue;
    }
    int64_t seconds;
    try {
      seconds = std::stoll(argument);
    } catch (...) {
      return InputError;
    }
    if (line[0] == 'U')
      out += probe.utc(seconds) + '\n';
    else if (line[0] == 'W')
      out += probe.wall(seconds) + '\n';
    else
      return InputError;
    if (out.size() > (1 << 16)) {
      std::fputs(out.c_str(), stdout);
      out.clear();
    }
  }
  std::fputs(out.c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--batch") return batch();
  if (args.size() == 4 && args[0] == "--definition") {
    const std::string zone = ZoneName(args[1], SystemZoneSources());
    const std::string text = ZoneDefinition(zone, std::stoi(args[2]), std::stoi(args[3]));
    std::fputs(text.c_str(), stdout);
    return text.empty() ? InputError : 0;
  }
  if (args.size() == 1 && !args[0].starts_with("-")) {
    const std::string name = ZoneName(args[0], SystemZoneSources());
    std::printf("%s\n", name.empty() ? "-" : name.c_str());
    return 0;
  }
  std::fputs(Usage, stderr);
  return UsageError;
}
