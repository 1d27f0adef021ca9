// The current local time, as the platform gives it.
//
// GetLocalTime fills a SYSTEMTIME (calendar_record.h) from the local wall clock. Tests replace the clock with
// SetLocalTimeSource; nothing else in the program reads the time.
#pragma once

#include "ground/calendar_record.h"

// Fills *now with the current local wall-clock time, milliseconds and day of week included: the
// wall clock of the zone that timed items carry when it is named (ItemZoneName in config.h:
// a configured zone, whatever TZ says), else the C library's local time.
void GetLocalTime(SYSTEMTIME* now);

// Test seam: while a source is set, GetLocalTime asks it instead of the real clock.
// Null restores the real clock.
using LocalTimeSource = void (*)(SYSTEMTIME* now);
void SetLocalTimeSource(LocalTimeSource source);
