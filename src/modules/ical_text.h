// One calendar item as an iCalendar (RFC 5545) text, built with libical.
//
// EventText and TodoText take plain records and return a whole VCALENDAR: UTF-8 without a
// byte-order mark, CRLF line ends, lines folded at 75 octets only between characters. They
// return an empty string for a record that valid iCalendar cannot express (an end before the
// start, a date after the year 9999): every date is written as given or not at all. An alarm's
// description is the summary, "Quillmark" when that is empty. The controls of a text are
// written as U+FFFD (ReplaceControls, display_text.h, for a stored text: C0 but tab, DEL, C1);
// commas, semicolons, backslashes and other text read back unchanged.
// Every item has UID, DTSTAMP and, equal to it, CREATED and LAST-MODIFIED; a VTODO has
// STATUS:NEEDS-ACTION.
#pragma once

#include <string>

#include "host/item_record.h"

// zone: the zone (e.g. "Asia/Tokyo", as ZoneName in time_zone.h writes it) whose TZID a timed
// event's start and end carry, its VTIMEZONE (ZoneDefinition: the years from the alarm's or the
// start's to the year after the end's) written before the event; a zone that is UTC at all times
// (IsUtcZone, time_zone.h): UTC times, without TZID and VTIMEZONE; empty, or an all-day event:
// floating times or dates. An event in a zone that cannot be read gives an empty string.
std::string EventText(const EventRecord& event, const std::string& zone = {});
std::string TodoText(const TodoRecord& todo);

// The first event or to-do of text (a VCALENDAR, or the component alone); both fields empty when
// text holds none.
ItemNow ItemNowOf(const std::string& text);
