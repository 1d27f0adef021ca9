// The whole run of one line, as the device's start-up calls it: WinMain takes the wide command
// line (the text after the program name) and returns the process's exit status.
//
// One straight pass: the options, the item line, the input error, the confirmation, the store.
// Status 0: the item was stored, or the user declined the confirmation. Status 1: the line was
// refused (its message shown as a warning) or the store writer failed (NotStoredMessage shown as
// an error, with the store's reason, while the connection is still open). The store is opened
// only after the line was accepted and, when asked for, confirmed.
#pragma once

#include <string>

#include "ground/calendar_record.h"
#include "platform/entry.h"

int WinMain(HINSTANCE instance, HINSTANCE previousInstance, const char16_t* commandLine, int showMode);

// What one run came to: WinMain's status, and why the store failed when it did (one line for the
// user, shown beneath the error box's text in a window; empty when the store gave no reason).
struct RunResult {
  int status;
  std::string storeFailure;
};

// WinMain's run, for the process entry, which writes the store's reason on the terminal.
RunResult RunCommandLine(const char16_t* commandLine);

// The entry's second call into the driver, for --undo: asks whether an item that an earlier run
// stored should be removed, showing it as the confirmation question shows an item (a task when
// task, else an appointment; start and end as its record holds them, all zero for none);
// outcomeUnknown: its store did not answer when it was stored. 1 for Yes, 0 otherwise.
int AskToRemoveItem(bool task, const char16_t* subject, const char16_t* location, const SYSTEMTIME& start,
                    const SYSTEMTIME& end, bool allDay, bool outcomeUnknown);
