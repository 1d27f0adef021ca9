// Process entry: the platform's start-up calls WinMain with the wide command line (the text after
// the program name) and ends the process with its result as the exit status.
#pragma once

#include "platform/calendar_record.h"

using HINSTANCE = void*;  // an instance handle; unused here

constexpr int SW_SHOWNORMAL = 1;

// The caption of every message box and window the program shows: its name.
constexpr char16_t ProgramCaption[] = u"Quillmark";

// Defined by the driver.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, const char16_t* commandLine, int showMode);

// The entry's second call into the driver, for --undo: asks whether an item that an earlier run
// stored should be removed, showing it as the confirmation question shows an item (a task when
// task, else an appointment; start and end as its record holds them, all zero for none);
// outcomeUnknown: its store did not answer when it was stored. 1 for Yes, 0 otherwise.
int AskToRemoveItem(bool task, const char16_t* subject, const char16_t* location, const SYSTEMTIME& start,
                    const SYSTEMTIME& end, bool allDay, bool outcomeUnknown);
