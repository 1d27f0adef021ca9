// The wide-string routines over 16-bit units, and the bounded formatted print.
#include "platform/wide_string.h"

#include <cassert>
#include <cstdarg>

size_t wcslen16(const char16_t* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

char16_t* wcscpy16(char16_t* destination, const char16_t* source) {
  size_t i = 0;
  // The do-while copies the terminator as its last unit, so destination always ends terminated.
  do {
    destination[i] = source[i];
  } while (source[i++] != 0);
  return destination;
}

char16_t* wcsncpy16(char16_t* destination, const char16_t* source, size_t count) {
  size_t i = 0;
  for (; i < count && source[i] != 0; ++i) destination[i] = source[i];
  // Pads the rest of count with zeros only when source ended before count units.
  for (; i < count; ++i) destination[i] = 0;
  return destination;
}

namespace {

// Appends to a bounded output; remembers whether anything was cut.
struct Output {
  char16_t* buffer;
  size_t count;
  size_t length = 0;
  bool cut = false;

  void put(char16_t c) {
    // Keeps one unit free for the terminator that snwprintf16 writes at length; with count 0 every
    // unit is counted as cut and nothing is written.
    if (length + 1 < count)
      buffer[length++] = c;
    else
      cut = true;
  }
};

}  // namespace

int wcsicmp16(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    char16_t x = FoldAscii(*a), y = FoldAscii(*b);
    // The order follows the folded units, so "B" against "a" compares 'b' with 'a' and gives 1.
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

char16_t* wcslcat16(char16_t* destination, const char16_t* source, size_t destinationSize) {
  assert(destination != nullptr && source != nullptr);
  size_t length = 0;
  while (length < destinationSize && destination[length] != 0) ++length;
  if (length == destinationSize) return destination;  // not terminated: nothing can be added
  while (*source != 0 && length + 1 < destinationSize) destination[length++] = *source++;
  destination[length] = 0;
  return destination;
}

int snwprintf16(char16_t* buffer, size_t count, const char16_t* format, ...) {
  assert(buffer != nullptr || count == 0);
  Output out{buffer, count};
  va_list args;
  va_start(args, format);
  for (const char16_t* f = format; *f != 0; ++f) {
    if (*f != u'%') {
      out.put(*f);
      continue;
    }
    ++f;
    bool zeroPad = false;
    int width = 0;
    if (*f == u'0') {
      zeroPad = true;
      ++f;
    }
    while (*f >= u'0' && *f <= u'9') width = width * 10 + (*f++ - u'0');
    if (*f == u's') {
      const char16_t* text = va_arg(args, const char16_t*);
      for (; text != nullptr && *text != 0; ++text) out.put(*text);
    } else if (*f == u'd') {
      long value = va_arg(args, int);
      char16_t digits[24];
      int n = 0;
      bool negative = value < 0;
      // Negating in unsigned arithmetic avoids overflow for the most negative int; -7 gives
      // magnitude 7.
      unsigned long magnitude = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
      do {
        digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
      } while (magnitude != 0);
      int used = n + (negative ? 1 : 0);
      // Zero padding puts the sign before the zeros, space padding puts it after the spaces: -42
      // under %05d gives "-0042", under %5d "  -42".
      if (negative && zeroPad) out.put(u'-');
      for (; used < width; ++used) out.put(zeroPad ? u'0' : u' ');
      if (negative && !zeroPad) out.put(u'-');
      while (n > 0) out.put(digits[--n]);
    } else if (*f == u'%') {
      out.put(u'%');
    } else {
      break;  // unknown conversion or the format's end: stop here
    }
  }
  va_end(args);
  // length is at most count - 1 here, so the terminator fits: count 4 with "abcdef" leaves "abc",
  // terminated, and returns -1.
  if (count > 0) buffer[out.length] = 0;
  return out.cut ? -1 : static_cast<int>(out.length);
}

int ScanTwoDigits(const char16_t* text, int* value) {
  assert(text != nullptr && value != nullptr);
  int result = 0, digits = 0;
  // Reads at most two digits: "123" gives 12, "7x" gives 7.
  while (digits < 2 && text[digits] >= u'0' && text[digits] <= u'9') {
    result = result * 10 + (text[digits] - u'0');
    ++digits;
  }
  if (digits == 0) return 0;
  *value = result;
  return 1;
}
