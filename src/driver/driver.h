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
#include "input/cautions.h"
#include "input/item_input.h"
#include "platform/entry.h"

int WinMain(HINSTANCE instance, HINSTANCE previousInstance, const char16_t* commandLine, int showMode);

// What one run came to: WinMain's status, why the store failed when it did (one line for the
// user, shown beneath the error box's text in a window; empty when the store gave no reason), and
// what the readers noticed: the cautions of an accepted line, the hint of a refused one (shown
// beneath its message already).
struct RunResult {
  int status = 0;
  std::string storeFailure;
  LineNotes notes;
  bool cautionsShown = false;  // the run's CautionShow showed the cautions before the question
  bool accepted = false;       // the line was read into item
  ItemInput item;              // as read; a dry run's item as it would be stored
  ItemKind kind = Appointment;
  uint8_t reminder = 0;
};

// Store: the whole run. DryRun: the line is read exactly as a storing run reads it, a refusal
// shown as one, but nothing is asked and the store is never opened: status 0 for an accepted
// line, 1 for a refused one.
enum class RunMode { Store, DryRun };

// Shows the cautions of an accepted line before the confirmation question asks; true when it
// showed them (the entry's: on a terminal only).
using CautionShow = bool (*)(const LineNotes& notes);

// WinMain's run, for the process entry, which writes the store's reason on the terminal and tells
// the cautions.
RunResult RunCommandLine(const char16_t* commandLine, RunMode mode = RunMode::Store,
                         CautionShow beforeQuestion = nullptr);

// The entry's second call into the driver, for --undo: asks whether an item that an earlier run
// stored should be removed, showing it as the confirmation question shows an item (a task when
// task, else an appointment; start and end as its record holds them, all zero for none);
// outcomeUnknown: its store did not answer when it was stored. 1 for Yes, 0 otherwise.
int AskToRemoveItem(bool task, const char16_t* subject, const char16_t* location, const SYSTEMTIME& start,
                    const SYSTEMTIME& end, bool allDay, bool outcomeUnknown);
