#include "platform/systime.h"

#include <ctime>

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

uint16_t DaysInMonth(int32_t year, uint16_t month) {
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  switch (month) {
    case 4: case 6: case 9: case 11:
      return 30;
    case 2:
      return leap ? 29 : 28;
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
      return 31;
    default:
      return 0;
  }
}
