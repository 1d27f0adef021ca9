// A fixed local clock for tests: while a FixedClock lives, GetLocalTime reports its time.
#pragma once

#include "platform/systime.h"

class FixedClock {
 public:
  // Default: Monday 2024-06-10 14:25:30.500, the reference time of the reader tables.
  explicit FixedClock(SYSTEMTIME now = {2024, 6, 1, 10, 14, 25, 30, 500}) {
    Current() = now;
    SetLocalTimeSource(&Read);
  }
  ~FixedClock() { SetLocalTimeSource(nullptr); }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

 private:
  static SYSTEMTIME& Current() {
    static SYSTEMTIME now{};
    return now;
  }
  static void Read(SYSTEMTIME* now) { *now = Current(); }
};
