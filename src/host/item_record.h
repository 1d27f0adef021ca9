// What a store is given and gives back of one item, as plain records: the event or to-do the
// store object model's Save makes (its times already in its zone, its UID and stamp), which every
// store writes as the same iCalendar text (modules/ical_text.h), and the item as the user knows
// it, read back from a store.
#pragma once

#include <optional>
#include <string>

#include "ground/civil_time.h"

struct EventRecord {
  std::string uid;          // A-Za-z0-9_.+- only
  Instant stamp;            // DTSTAMP
  std::u16string summary;   // omitted when empty
  std::u16string location;  // omitted when empty
  bool allDay;              // true: start and end are written as dates
  CivilTime start;          // wall time: floating, or of the zone EventText is given
  CivilTime end;            // the exclusive end; no DTEND when it equals the start
  int alarmMinutes;         // a display alarm this many minutes before the start; < 0: none
};

struct TodoRecord {
  std::string uid;                 // A-Za-z0-9_.+- only
  Instant stamp;                   // DTSTAMP
  std::u16string summary;          // omitted when empty
  std::optional<CivilTime> start;  // a date; no DTSTART when it equals the due date
  std::optional<CivilTime> due;    // a date
  std::optional<Instant> alarm;    // the display alarm's moment
};

// An item as the user knows it, read from what a store holds now: its summary and its start
// (a task's due date when it has no start) as "YYYY/MM/DD" or "YYYY/MM/DD HH:MM" in the time's own
// terms (no zone applied), each empty when the item has none.
struct ItemNow {
  std::string subject;
  std::string start;
};
