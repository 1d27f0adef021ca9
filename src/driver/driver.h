// The whole run of one line, as the device's start-up calls it: WinMain takes the wide command
// line (the text after the program name) and returns the process's exit status.
//
// One straight pass: the options, the item line, the input error, the confirmation, the store.
// Status 0: the item was stored, or the user declined the confirmation. Status 1: the line was
// refused (its message shown) or the store writer failed (NotStoredMessage shown while the
// connection is still open). The store is opened only after the line was accepted and, when
// asked for, confirmed.
#pragma once

#include "platform/entry.h"

int WinMain(HINSTANCE instance, HINSTANCE previousInstance, const char16_t* commandLine, int showMode);
