// The message buffer of the input checks and its one writer.
#include "input/error_text.h"

#include <cassert>

char16_t g_errorText[ErrorTextCapacity];

void SetErrorText(const char16_t* message) {
  assert(message != nullptr);
  constexpr size_t limit = ErrorTextCapacity - 1;  // units copied, terminator included
  size_t i = 0;
  for (; i + 1 < limit && message[i] != 0; ++i) g_errorText[i] = message[i];
  g_errorText[i] = 0;
}

const char16_t* GetErrorText() { return g_errorText; }
