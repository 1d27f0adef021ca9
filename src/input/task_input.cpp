// ReadTaskInput: the item line's groups read and completed into a task, the checks in their order.
#include "input/item_line.h"

#include "input/calendar.h"
#include "input/date_field.h"
#include "input/error_text.h"
#include "input/messages.h"
#include "platform/systime.h"

int ReadTaskInput(const char16_t* line, ItemInput* item) {
  ScopedMatcher scoped;
  PatternMatcher& matcher = scoped.matcher;
  if (!MatchItemLine(line, SubjectTextGroup, &matcher, item)) return 0;

  SYSTEMTIME reference;
  GetLocalTime(&reference);
  reference.wHour = 0;
  reference.wMinute = 0;

  item->allDay = 1;
  const bool hasStart = ReadDateField(matcher.group(StartDigitsGroup), &item->start, &item->allDay, &reference);
  if (!hasStart && g_errorText[0] != 0) return 0;
  if (item->allDay == 0) {
    SetErrorText(MessageText(TaskHasTimeMessage));
    return 0;
  }
  NormalizeTime(&item->start);
  if (hasStart) reference = item->start;

  const bool hasEnd = ReadDateField(matcher.group(EndDigitsGroup), &item->end, &item->allDay, &reference);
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
  NormalizeTime(&item->end);
  if (hasStart && hasEnd && CompareDateTime(&item->start, &item->end) > 0) {
    SetErrorText(MessageText(DueBeforeStartMessage));
    return 0;
  }
  return 1;
}
