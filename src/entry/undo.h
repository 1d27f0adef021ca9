// --undo: the item that the newest entry of the history names (host/item_history.h) removed from the
// store that holds it, after the user said yes to the question that shows it.
//
// The entry is trusted only as far as the tool's own collections reach: a vdir entry must name
// the collection of its kind that the tool would store into now (IsCurrentCollection, followed
// through symbolic links), and it is removed from that collection, never from the folder the
// line names; an evolution-data-server entry is removed only through that store. Lines of the
// history that are no entry are skipped, and said so once.
//
// Before asking, the store says what it holds now (checkItem): an item gone or changed since it
// was stored is told in one line (a changed one with what it was and what it is now), stays as it
// is, and its entry leaves the history (the item is the user's own now), status 1; the next
// --undo goes on to the item before. The question is the confirmation's (AskToRemoveItem,
// driver/driver.h), built from the entry's fields with every control of them shown as U+FFFD
// (no line of it comes from the history), answered as it is (y, yes or はい; anything else is No),
// on the terminal or in a window. Then, under the history's lock (taken within its bound, or
// nothing is removed) and with TERM, INT and HUP held from the store's removal until the entry is
// dropped, the store's removeItem removes the item only while it is what was stored: removed
// (told as TellUser tells, status 0, also when syncing its folder or rewriting the history then
// failed, which is said), or refused with one line and nothing removed, status 1. An entry whose
// store did not answer when it was stored is asked about as such and removed like any other when
// it is there; when it is not, it was never stored (or is gone), and the entry leaves the
// history. A history that cannot be changed (a read-only file system) is said so, in place of the
// entry's being dropped.
#pragma once

#include "host/item_report.h"

// 0 when the item was removed or the user answered No; 1 otherwise, the line reported.
int UndoLastItem(ProblemReport report);
