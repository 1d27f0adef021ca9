// LCMapStringW's one mapping, full-width forms to half-width.
#include "platform/locale_map.h"

namespace {

// Folds by shifting: U+FF01..U+FF5E lie 0xFEE0 above U+0021..U+007E, so full-width U+FF21 becomes
// U+0041 'A'; the ideographic space becomes a plain space, and any other unit passes through.
char16_t FoldToHalfWidth(char16_t unit) {
  if (unit >= 0xFF01 && unit <= 0xFF5E) return static_cast<char16_t>(unit - 0xFF01 + 0x0021);
  if (unit == 0x3000) return u' ';
  return unit;
}

}  // namespace

int LCMapStringW(LCID /*locale*/, DWORD flags, const char16_t* source, int sourceLength, char16_t* destination,
                 int destinationCapacity) {
  if (flags != LCMAP_HALFWIDTH || source == nullptr || destination == nullptr) return 0;
  if (sourceLength < 0) {
    sourceLength = 0;
    while (source[sourceLength] != 0) ++sourceLength;
    // Counting the zero means that a destination as large as the count receives a terminated
    // string.
    ++sourceLength;  // the terminating zero is mapped too
  }
  int written = 0;
  // A destination shorter than the source gets only a prefix, and the return value is the number
  // of units written; a zero capacity writes nothing and returns 0.
  while (written < sourceLength && written < destinationCapacity) {
    destination[written] = FoldToHalfWidth(source[written]);
    ++written;
  }
  return written;
}
