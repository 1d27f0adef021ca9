// ReadAppointmentInput: the item line's groups read and completed into an appointment, the
// checks in their order, and what looked wrong noted on the way.
#include "input/item_line.h"

#include "input/calendar.h"
#include "input/date_field.h"
#include "input/error_text.h"
#include "input/messages.h"
#include "platform/systime.h"

int ReadAppointmentInput(const char16_t* line, ItemInput* item, LineNotes* notes) {
  ScopedMatcher scoped;
  PatternMatcher& matcher = scoped.matcher;
  if (!MatchItemLine(line, SubjectGroup, &matcher, item, notes)) return 0;
  if (const char16_t* location = matcher.group(LocationGroup)) item->location = location;

  SYSTEMTIME reference;
  GetLocalTime(&reference);
  reference.wMinute = 0;

  // Cautions are kept apart until the line is accepted: a refused line has none.
  LineNotes noticed;
  item->allDay = 1;
  const char16_t* startDigits = matcher.group(StartDigitsGroup);
  if (!ReadDateField(startDigits, &item->start, &item->allDay, &reference)) {
    if (g_errorText[0] != 0) return 0;
    // No start digits: today, all day.
    item->start.wYear = reference.wYear;
    item->start.wMonth = reference.wMonth;
    item->start.wDay = reference.wDay;
  }
  const SYSTEMTIME startAsRead = item->start;
  NormalizeTime(&item->start);
  const uint8_t startAllDay = item->allDay;
  if (startDigits != nullptr) NoteCarriedFields(startDigits, 1, startAsRead, item->start, &noticed);

  const char16_t* endDigits = matcher.group(EndDigitsGroup);
  if (ReadDateField(endDigits, &item->end, &item->allDay, &item->start)) {
    if (startDigits == nullptr) {
      SetErrorText(MessageText(EndWithoutStartMessage));
      return 0;
    }
  } else {
    if (g_errorText[0] != 0) return 0;
    // No end digits: a timed appointment lasts one hour, an all-day one ends on its start day.
    item->end.wYear = item->start.wYear;
    item->end.wMonth = item->start.wMonth;
    item->end.wDay = item->start.wDay;
    if (item->allDay == 0) {
      item->end.wHour = static_cast<uint16_t>(item->start.wHour + 1);
      item->end.wMinute = item->start.wMinute;
    }
  }

  if (startAllDay == 0 && item->allDay == 1) {
    SetErrorText(MessageText(TimedEndNeedsTimeMessage));
    return 0;
  }
  if (startAllDay == 1 && item->allDay == 0) {
    SetErrorText(MessageText(AllDayEndHasTimeMessage));
    return 0;
  }
  const SYSTEMTIME endAsRead = item->end;
  NormalizeTime(&item->end);
  if (CompareDateTime(&item->start, &item->end) > 0) {
    SetErrorText(MessageText(EndBeforeStartMessage));
    return 0;
  }
  if (notes == nullptr) return 1;
  if (endDigits != nullptr) {
    NoteCarriedFields(endDigits, startAllDay, endAsRead, item->end, &noticed);
    NoteItemLength(endDigits, item->start, item->end, item->allDay != 0, false, &noticed);
  }
  NoteSubject(item->subject, &noticed);
  for (size_t i = 0; i < noticed.count; ++i) notes->add(noticed.cautions[i]);
  return 1;
}
