// The local wall clock: the items' zone when one is named, else the C library's local time; the
// zone's reading (a civil time) becomes the device's record here.
#include "platform/systime.h"

#include <cassert>
#include <ctime>
#include <optional>
#include <string>

#include "ground/civil_time.h"
#include "host/config.h"
#include "host/time_zone.h"

namespace {
LocalTimeSource g_timeSource = nullptr;
}

void SetLocalTimeSource(LocalTimeSource source) { g_timeSource = source; }

void GetLocalTime(SYSTEMTIME* now) {
  assert(now != nullptr);
  if (g_timeSource) {
    g_timeSource(now);
    return;
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // The wall clock of the zone that the items carry, when one is named (a zone configured for the
  // store, whatever TZ says); else the C library's local time.
  const std::string zone = ItemZoneName();
  const std::optional<ZoneReading> reading = zone.empty() ? std::nullopt : UtcToZoneTime(Instant{ts.tv_sec}, zone);
  if (reading) {
    *now = RecordOf(reading->wall);
    now->wDayOfWeek = static_cast<uint16_t>(DayOfWeek(reading->wall));
    now->wMilliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
    return;
  }
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  *now = FromCalendarFields(local);
  now->wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
  if (now->wSecond > 59) now->wSecond = 59;  // no leap second
  now->wMilliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
}
