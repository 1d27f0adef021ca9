// The item that one run registers, as the readers fill it and the confirmation and the store
// use it.
#pragma once

#include <cstdint>
#include <string>

#include "ground/calendar_record.h"

enum ItemKind : int32_t {
  Appointment = 1,
  Task = 2,
};

struct ItemInput {
  std::u16string subject;   // may be empty
  std::u16string location;  // appointments only; empty when none was given, always for a task
  SYSTEMTIME start{};       // normalised; all zero = no date (a task's only)
  SYSTEMTIME end{};         // for a task the due date; all zero = none
  uint8_t allDay = 0;       // 1: date-only appointment, always 1 for an accepted task
};
