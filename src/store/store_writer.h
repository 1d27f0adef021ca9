// Store writer: one accepted ItemInput into the calendar and task store.
//
// The driver opens a StoreConnection, calls AddAppointment or AddTask once and closes the
// connection. Open initialises the component runtime, creates the store's application object
// and logs on; Close logs off and releases the application, and uninitialises the runtime only
// when Open's initialisation was the first on this thread (S_OK): a runtime that the thread had
// initialised before Open stays initialised for it, so the S_FALSE call is left unbalanced on
// purpose. A writer creates the item, sets its properties, saves
// and releases it. It returns 1 once the item is stored, and 0 when there is no connection, the
// store refuses to create the item, a date cannot be converted (the item is released unsaved)
// or the save fails: nothing is then stored, unless the store took the item and gave no answer
// (its reason then says the item may still appear). A connection keeps why its store failed (the
// application's LastFailure, read where Open or a writer fails) for the run's end to show.
#pragma once

#include <cstdint>
#include <string>

#include "input/item_input.h"
#include "platform/pocket_outlook.h"

struct StoreConnection {
  int32_t alreadyInitialised;  // 1: the runtime was initialised on this thread before Open; Close leaves it so
  IPOutlookApp* application;   // logged on; null when there is no usable connection
  std::string failure;         // why the store failed, one line for the user; empty when it gave no reason
};

// Connects as far as it can; connection->application shows whether it succeeded.
void Open(StoreConnection* connection);
void Close(StoreConnection* connection);

// 1 when all 16 bytes of date are zero (no date), 0 otherwise.
int IsEmptyDate(const SYSTEMTIME* date);

// reminder is g_reminder (0 or 1): a reminder DefaultReminderMinutes (15) before the start.
int AddAppointment(StoreConnection* connection, const ItemInput* input, uint8_t reminder);

// reminder is g_reminder (0 or 1): a reminder at 08:00 on the due day; none without a due date.
int AddTask(StoreConnection* connection, const ItemInput* input, uint8_t reminder);
