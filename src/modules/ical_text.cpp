// EventRecord and TodoRecord as VCALENDAR text through libical, the lines folded again by our own
// Refold.
#include "modules/ical_text.h"

#include <libical/ical.h>

#include <compare>
#include <cstdio>
#include <cstdlib>

#include "ground/display_text.h"
#include "ground/utf8.h"
#include "host/time_zone.h"

namespace {

constexpr const char* ProductId = "-//Quillmark//Quillmark " QM_VERSION "//EN";

// Content lines should not pass 75 octets, the line break not counted (RFC 5545, 3.1).
constexpr size_t MaxLineOctets = 75;

// An alarm must describe itself; this stands in for an empty summary.
constexpr const char* UntitledAlarmDescription = "Quillmark";

// The UTF-8 form of a text value, its controls replaced as every stored text's are. libical
// escapes commas, semicolons, backslashes and line feeds, but passes the other controls through
// raw, which no reader accepts.
std::string TextValue(const std::u16string& text) { return ToUtf8(ReplaceControls(text, TextUse::Stored)); }

// DATE and DATE-TIME values carry four digits of year (RFC 5545, 3.3.4).
constexpr int64_t MaxYear = 9999;

// Adds the date-valued property kind to item: a DATE when dateOnly, else a DATE-TIME, in UTC when
// utc, else floating. The value is handed to libical as text, through its parser: its constructors
// from a time record write every year after 3000 as a null time (00000000T000000), while its
// parser keeps the year. Returns false, adding nothing, for a year that has no iCalendar form.
bool AddTime(icalcomponent* item, icalproperty_kind kind, const CivilTime& time, bool dateOnly, bool utc) {
  if (time.year < 0 || time.year > MaxYear) return false;
  char text[32];  // YYYYMMDDTHHMMSSZ, with room for any field
  const int year = static_cast<int>(time.year);
  if (dateOnly)
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, time.month, time.day);
  else
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d%s", year, time.month, time.day, time.hour, time.minute,
                  time.second, utc ? "Z" : "");
  icalvalue* value = icalvalue_new_from_string(dateOnly ? ICAL_DATE_VALUE : ICAL_DATETIME_VALUE, text);
  if (value == nullptr) return false;
  icalproperty* property = icalproperty_new(kind);
  icalproperty_set_value(property, value);  // a TRIGGER gets VALUE=DATE-TIME, a DTSTART VALUE=DATE
  icalcomponent_add_property(item, property);
  return true;
}

// An instant as a UTC DATE-TIME.
bool AddInstant(icalcomponent* item, icalproperty_kind kind, Instant instant) {
  return AddTime(item, kind, UtcCivil(instant), false, true);
}

// A display alarm without its trigger, which the caller adds.
icalcomponent* DisplayAlarm(const std::string& summary) {
  icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
  icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
  const char* description = summary.empty() ? UntitledAlarmDescription : summary.c_str();
  icalcomponent_add_property(alarm, icalproperty_new_description(description));
  return alarm;
}

// The item with its UID and summary; null, with nothing left allocated, when the stamp has no
// iCalendar form.
icalcomponent* ItemComponent(icalcomponent_kind kind, const std::string& uid, Instant stamp,
                             const std::string& summary) {
  icalcomponent* item = icalcomponent_new(kind);
  icalcomponent_add_property(item, icalproperty_new_uid(uid.c_str()));
  // A new item: created and last modified when it was stamped, as sync clients compare them.
  bool stamped = true;
  for (icalproperty_kind kind : {ICAL_DTSTAMP_PROPERTY, ICAL_CREATED_PROPERTY, ICAL_LASTMODIFIED_PROPERTY})
    stamped = stamped && AddInstant(item, kind, stamp);
  if (!stamped) {
    icalcomponent_free(item);
    return nullptr;
  }
  // An empty SUMMARY is valid, but libical's reader drops it with an error property.
  if (!summary.empty()) icalcomponent_add_property(item, icalproperty_new_summary(summary.c_str()));
  return item;
}

bool IsContinuationOctet(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// libical folds its lines itself, but version 3.0 splits inside a line end when the fold point
// falls there (CR CR LF SP LF), which readers reject. So its folds are undone and every line is
// folded again: at most MaxLineOctets octets, a continuation begins with one space, and a cut
// never falls inside a UTF-8 sequence.
std::string Refold(const std::string& text) {
  std::string unfolded;
  unfolded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\r\n") == 0 && i + 2 < text.size() && (text[i + 2] == ' ' || text[i + 2] == '\t')) {
      i += 2;
      continue;
    }
    unfolded += text[i];
  }
  std::string folded;
  folded.reserve(unfolded.size() + unfolded.size() / 32);
  size_t lineStart = 0;
  for (size_t lineEnd; (lineEnd = unfolded.find("\r\n", lineStart)) != std::string::npos; lineStart = lineEnd + 2) {
    size_t position = lineStart;
    size_t room = MaxLineOctets;
    while (lineEnd - position > room) {
      size_t cut = position + room;
      while (IsContinuationOctet(unfolded[cut])) --cut;
      folded.append(unfolded, position, cut - position).append("\r\n ");
      position = cut;
      room = MaxLineOctets - 1;  // the leading space counts
    }
    folded.append(unfolded, position, lineEnd - position).append("\r\n");
  }
  return folded;
}

// The year of a wall time moved back by minutes, 1 at the least (counted on the wall clock: an
// hour that the zone adds or drops around the turn of a year is not worth a zone look-up here).
int YearBefore(const CivilTime& time, int minutes) {
  static const int64_t yearOne = SecondsFromCivil(CivilTime{1, 1, 1});
  const int64_t moment = SecondsFromCivil(time) - int64_t{minutes} * 60;
  return moment < yearOne ? 1 : static_cast<int>(CivilFromSeconds(moment).year);
}

// Gives the item's DTSTART and DTEND the zone's TZID (their values stay the wall times) and
// returns the zone's definition for the years from firstYear to the year after lastYear; null,
// with the item unchanged, when the zone cannot be read.
icalcomponent* PutInZone(icalcomponent* item, const std::string& zone, int firstYear, int lastYear) {
  const std::string text = ZoneDefinition(zone, firstYear, lastYear + 1);
  if (text.empty()) return nullptr;
  icalcomponent* definition = icalparser_parse_string(text.c_str());
  if (definition == nullptr) return nullptr;
  for (icalproperty_kind kind : {ICAL_DTSTART_PROPERTY, ICAL_DTEND_PROPERTY})
    if (icalproperty* property = icalcomponent_get_first_property(item, kind))
      icalproperty_add_parameter(property, icalparameter_new_tzid(zone.c_str()));
  return definition;
}

// The whole VCALENDAR around item, with the definition of its zone when it has one; both are
// taken. Empty, freeing both, when complete is false (a date of the item had no iCalendar form).
std::string CalendarText(icalcomponent* item, bool complete, icalcomponent* zone = nullptr) {
  if (!complete) {
    icalcomponent_free(item);
    if (zone != nullptr) icalcomponent_free(zone);
    return {};
  }
  icalcomponent* calendar = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
  icalcomponent_add_property(calendar, icalproperty_new_prodid(ProductId));
  icalcomponent_add_property(calendar, icalproperty_new_version("2.0"));
  if (zone != nullptr) icalcomponent_add_component(calendar, zone);
  icalcomponent_add_component(calendar, item);
  char* text = icalcomponent_as_ical_string_r(calendar);
  std::string result = Refold(text);
  std::free(text);
  icalcomponent_free(calendar);
  return result;
}

}  // namespace

std::string EventText(const EventRecord& event, const std::string& zone) {
  const std::strong_ordering order = event.allDay ? DayOf(event.start) <=> DayOf(event.end) : event.start <=> event.end;
  if (order > 0) return {};
  const std::string summary = TextValue(event.summary);
  icalcomponent* item = ItemComponent(ICAL_VEVENT_COMPONENT, event.uid, event.stamp, summary);
  if (item == nullptr) return {};
  if (!event.location.empty())
    icalcomponent_add_property(item, icalproperty_new_location(TextValue(event.location).c_str()));
  // In a zone that is UTC at all times the wall times are UTC times, written as such: no TZID
  // (beside the UTC marker it is invalid) and no VTIMEZONE.
  const bool utc = !event.allDay && !zone.empty() && IsUtcZone(zone);
  bool complete = AddTime(item, ICAL_DTSTART_PROPERTY, event.start, event.allDay, utc);
  // DTEND must lie after DTSTART; without it a timed event is a moment and an all-day one a day.
  if (order < 0) complete = complete && AddTime(item, ICAL_DTEND_PROPERTY, event.end, event.allDay, utc);
  if (event.alarmMinutes >= 0) {
    icalcomponent* alarm = DisplayAlarm(summary);
    icaltriggertype trigger{icaltime_null_time(), icaldurationtype_from_int(-event.alarmMinutes * 60)};
    icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
    icalcomponent_add_component(item, alarm);
  }
  if (!complete || zone.empty() || event.allDay || utc) return CalendarText(item, complete);
  // The zone's definition covers every instant the item names: its alarm, start and end.
  const int firstYear =
      event.alarmMinutes >= 0 ? YearBefore(event.start, event.alarmMinutes) : static_cast<int>(event.start.year);
  icalcomponent* definition = PutInZone(item, zone, firstYear, static_cast<int>(event.end.year));
  return CalendarText(item, definition != nullptr, definition);
}

std::string TodoText(const TodoRecord& todo) {
  const std::strong_ordering order =
      todo.start && todo.due ? DayOf(*todo.start) <=> DayOf(*todo.due) : std::strong_ordering::less;
  if (order > 0) return {};
  const std::string summary = TextValue(todo.summary);
  icalcomponent* item = ItemComponent(ICAL_VTODO_COMPONENT, todo.uid, todo.stamp, summary);
  if (item == nullptr) return {};
  icalcomponent_add_property(item, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));  // what task clients expect
  bool complete = true;
  // DUE must lie after DTSTART; a start on the due day says nothing the due date does not.
  if (todo.start && order < 0) complete = AddTime(item, ICAL_DTSTART_PROPERTY, *todo.start, true, false);
  if (todo.due) complete = complete && AddTime(item, ICAL_DUE_PROPERTY, *todo.due, true, false);
  if (todo.alarm) {
    icalcomponent* alarm = DisplayAlarm(summary);
    icalcomponent_add_component(item, alarm);
    complete = complete && AddInstant(alarm, ICAL_TRIGGER_PROPERTY, *todo.alarm);
  }
  return CalendarText(item, complete);
}

ItemNow ItemNowOf(const std::string& text) {
  ItemNow now;
  icalcomponent* whole = icalparser_parse_string(text.c_str());
  if (whole == nullptr) return now;
  icalcomponent* item = whole;
  for (icalcomponent_kind kind : {ICAL_VEVENT_COMPONENT, ICAL_VTODO_COMPONENT}) {
    if (icalcomponent_isa(whole) == kind) break;
    item = icalcomponent_get_first_component(whole, kind);
    if (item != nullptr) break;
  }
  if (item != nullptr) {
    if (const char* summary = icalcomponent_get_summary(item)) now.subject = summary;
    icaltimetype start = icalcomponent_get_dtstart(item);
    if (icaltime_is_null_time(start) && icalcomponent_isa(item) == ICAL_VTODO_COMPONENT)
      start = icalcomponent_get_due(item);
    if (!icaltime_is_null_time(start)) {
      char shown[32];
      if (start.is_date)
        std::snprintf(shown, sizeof shown, "%04d/%02d/%02d", start.year, start.month, start.day);
      else
        std::snprintf(shown, sizeof shown, "%04d/%02d/%02d %02d:%02d", start.year, start.month, start.day, start.hour,
                      start.minute);
      now.start = shown;
    }
  }
  icalcomponent_free(whole);
  return now;
}
