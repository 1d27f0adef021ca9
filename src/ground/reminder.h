// When an item's reminder rings: the one rule for the store writer that sets it, the line that
// tells what was stored and the caution about an all-day item's reminder.
//
// An appointment's reminder rings ReminderMinutesBeforeStart before its start; an all-day
// appointment starts at its day's 00:00, so its reminder rings on the day before. A task's
// reminder rings at TaskReminderHour:00 on its due day; a task without a due date has none. The
// times are wall times, read in the item's zone as its dates are.
#pragma once

#include "ground/civil_time.h"

constexpr int ReminderMinutesBeforeStart = 15;
constexpr int TaskReminderHour = 8;

inline CivilTime AppointmentReminder(const CivilTime& start) {
  return CivilFromSeconds(SecondsFromCivil(start) - ReminderMinutesBeforeStart * 60);
}

inline CivilTime TaskReminder(const CivilTime& due) {
  CivilTime ringing = DayOf(due);
  ringing.hour = TaskReminderHour;
  return ringing;
}
