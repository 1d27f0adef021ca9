// The local wall clock: the items' zone when one is named, else the C library's local time.
#include "platform/systime.h"

#include <ctime>
#include <string>

#include "host/config.h"
#include "host/time_zone.h"

namespace {
LocalTimeSource g_timeSource = nullptr;
}

void SetLocalTimeSource(LocalTimeSource source) { g_timeSource = source; }

void GetLocalTime(SYSTEMTIME* now) {
  if (g_timeSource) {
    g_timeSource(now);
    return;
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // The wall clock of the zone that the items carry, when one is named (a zone configured for the
  // store, whatever TZ says); else the C library's local time.
  const std::string zone = ItemZoneName();
  if (!zone.empty() && UtcToZoneTime(CivilFromSeconds(ts.tv_sec), zone, now)) {
    now->wMilliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
    return;
  }
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  now->wYear = static_cast<uint16_t>(local.tm_year + 1900);
  now->wMonth = static_cast<uint16_t>(local.tm_mon + 1);
  now->wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
  now->wDay = static_cast<uint16_t>(local.tm_mday);
  now->wHour = static_cast<uint16_t>(local.tm_hour);
  now->wMinute = static_cast<uint16_t>(local.tm_min);
  now->wSecond = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);  // no leap second
  now->wMilliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
}
