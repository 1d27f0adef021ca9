// --undo: the item that the newest entry of the history names (host/item_history.h) removed from the
// store that holds it, after the user said yes to the question that shows it.
//
// The question is the confirmation's (AskToRemoveItem, driver/driver.h), answered as it is (y, yes or
// はい; anything else is No), on the terminal or in a window. The store's removeItem then removes
// the item only while it is what was stored: removed (told as TellUser tells, and the entry leaves
// the history), or refused with one line and nothing removed: the history is empty or cannot be
// read; the item is gone (the entry leaves the history); it was changed since it was stored (it
// and its entry stay); the store cannot be reached or refuses (both stay). An entry whose store
// did not answer when it was stored is asked about as such and removed like any other when it is
// there; when it is not, it was never stored (or is gone), and the entry leaves the history.
// The lock of the history is not held while the user answers: an entry that another run dropped
// meanwhile is simply gone.
#pragma once

#include "host/item_report.h"

// 0 when the item was removed or the user answered No; 1 otherwise, the line reported.
int UndoLastItem(ProblemReport report);
