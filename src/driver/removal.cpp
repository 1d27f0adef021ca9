// The question before an item is removed again (--undo): the item as the entry read it from the
// history, asked about as the confirmation asks.
#include "driver/driver.h"

#include "input/item_input.h"
#include "store/confirm.h"

int AskToRemoveItem(bool task, const char16_t* subject, const char16_t* location, const SYSTEMTIME& start,
                    const SYSTEMTIME& end, bool allDay, bool outcomeUnknown) {
  ItemInput item;
  item.subject = subject;
  item.location = location;
  item.start = start;
  item.end = end;
  item.allDay = allDay ? 1 : 0;
  return ConfirmRemoval(&item, task ? Task : Appointment, outcomeUnknown);
}
