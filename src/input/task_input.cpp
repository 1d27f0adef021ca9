// ReadTaskInput: the item line's groups read and completed into a task, the checks in their order,
// and what looked wrong noted on the way.
#include "input/item_line.h"

#include "input/calendar.h"
#include "input/date_field.h"
#include "input/error_text.h"
#include "input/messages.h"
#include "platform/systime.h"

int ReadTaskInput(const char16_t* line, ItemInput* item, LineNotes* notes) {
  ScopedMatcher scoped;
  PatternMatcher& matcher = scoped.matcher;
  if (!MatchItemLine(line, SubjectTextGroup, &matcher, item, notes)) return 0;

  SYSTEMTIME reference;
  GetLocalTime(&reference);
  reference.wHour = 0;
  reference.wMinute = 0;

  // Cautions are kept apart until the line is accepted: a refused line has none.
  LineNotes noticed;
  item->allDay = 1;
  const char16_t* startDigits = matcher.group(StartDigitsGroup);
  const bool hasStart = ReadDateField(startDigits, &item->start, &item->allDay, &reference);
  if (!hasStart && g_errorText[0] != 0) return 0;
  if (item->allDay == 0) {
    SetErrorText(MessageText(TaskHasTimeMessage));
    return 0;
  }
  const SYSTEMTIME startAsRead = item->start;
  NormalizeTime(&item->start);
  if (hasStart) {
    reference = item->start;
    NoteCarriedFields(startDigits, 1, startAsRead, item->start, &noticed);
  }

  const char16_t* endDigits = matcher.group(EndDigitsGroup);
  const bool hasEnd = ReadDateField(endDigits, &item->end, &item->allDay, &reference);
  if (!hasEnd) {
    if (g_errorText[0] != 0) return 0;
    if (hasStart) {
      // The one date given is the due date.
      item->end = item->start;
      item->start = SYSTEMTIME{};
    }
  }
  if (item->allDay == 0) {
    SetErrorText(MessageText(TaskHasTimeMessage));
    return 0;
  }
  const SYSTEMTIME endAsRead = item->end;
  NormalizeTime(&item->end);
  if (hasStart && hasEnd && CompareDateTime(&item->start, &item->end) > 0) {
    SetErrorText(MessageText(DueBeforeStartMessage));
    return 0;
  }
  if (notes == nullptr) return 1;
  if (hasEnd) {
    NoteCarriedFields(endDigits, 1, endAsRead, item->end, &noticed);
    if (hasStart) NoteItemLength(endDigits, item->start, item->end, true, true, &noticed);
  }
  NoteSubject(item->subject, &noticed);
  for (size_t i = 0; i < noticed.count; ++i) notes->add(noticed.cautions[i]);
  return 1;
}
