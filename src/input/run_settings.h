// The run settings: what the leading options chose for this run, read by the driver and the
// confirmation. They are defined, and written only, by ReadOptions (driver/options.h), which
// sets their defaults before it reads the options.
#pragma once

#include <cstdint>

#include "input/item_input.h"

extern ItemKind g_itemKind;  // Appointment (default) or Task ("/t")
extern uint8_t g_confirm;    // 1: ask before registering ("/c")
extern uint8_t g_reminder;   // 1: set a reminder ("/a:on"), 0: none ("/a:off", the default)
