// Compiles a class text: collects its members as sorted disjoint ranges over all 65,536 units,
// complements them under the negation mark, and sets the bits of the ASCII members.
//
// The text is read element by element as matchClass reads it: a range x-y, an escape expanded
// with decodeEscape and read as a class of its own, or a single unit.
#include "pattern/char_class.h"

#include <algorithm>
#include <cassert>

#include "pattern/block_layout.h"
#include "pattern/tokenizer.h"
#include "platform/wide_string.h"

namespace {

// Ranges one element adds at most: an escape expands into a class of its own, whose complement
// (\W) has at most five.
constexpr size_t RangesPerUnit = 3;

struct RangeList {
  ClassRange* ranges;
  size_t count;
};

// Sorts and merges the ranges in place.
void normalize(RangeList* list) {
  std::sort(list->ranges, list->ranges + list->count,
            [](const ClassRange& a, const ClassRange& b) { return a.first < b.first; });
  size_t kept = 0;
  for (size_t n = 0; n < list->count; ++n) {
    ClassRange range = list->ranges[n];
    if (kept > 0 && uint32_t(range.first) <= uint32_t(list->ranges[kept - 1].last) + 1) {
      list->ranges[kept - 1].last = std::max(list->ranges[kept - 1].last, range.last);
    } else {
      list->ranges[kept++] = range;
    }
  }
  list->count = kept;
}

// Replaces the sorted disjoint ranges by those of the units they leave out, in place: the n-th
// range is read before anything is written at n. Room for one range more must be there.
void complement(RangeList* list) {
  size_t count = 0;
  uint32_t next = 0;  // the first unit not yet accounted for
  for (size_t n = 0; n < list->count; ++n) {
    const ClassRange range = list->ranges[n];
    if (range.first > next) list->ranges[count++] = ClassRange{char16_t(next), char16_t(range.first - 1)};
    next = uint32_t(range.last) + 1;
  }
  if (next <= 0xFFFF) list->ranges[count++] = ClassRange{char16_t(next), char16_t(0xFFFF)};
  list->count = count;
}

// The members of text, read as matchClass reads it, appended to list as sorted disjoint ranges.
void collectMembers(const char16_t* text, RangeList* list) {
  const char16_t negationMark = g_tokenTable[NegationMark][0];
  const char16_t rangeMark = g_tokenTable[RangeMark][0];
  const char16_t escapeMark = g_tokenTable[EscapeMark][0];
  RangeList own{list->ranges + list->count, 0};
  const char16_t* cursor = text;
  bool negate = false;
  if (*cursor == negationMark) {
    negate = true;
    ++cursor;
  }
  while (*cursor != 0) {
    char16_t first = cursor[0];
    if (cursor[1] == rangeMark && cursor[2] != 0) {
      if (first <= cursor[2]) own.ranges[own.count++] = ClassRange{first, cursor[2]};
      cursor += 3;
    } else if (first == escapeMark && cursor[1] != 0) {
      char16_t expanded[EscapeTextCapacity];
      cursor = decodeEscape(cursor, expanded, true);
      RangeList nested{own.ranges + own.count, 0};
      collectMembers(expanded, &nested);
      own.count += nested.count;
    } else {
      own.ranges[own.count++] = ClassRange{first, first};
      ++cursor;
    }
  }
  normalize(&own);
  if (negate) complement(&own);
  list->count += own.count;
}

size_t rangeBound(size_t textLength) { return RangesPerUnit * textLength + 2; }

}  // namespace

size_t compiledClassBytes(size_t textLength) {
  return sizeof(CompiledClass) + roundUp8((textLength + 1) * sizeof(char16_t)) +
         roundUp8(rangeBound(textLength) * sizeof(ClassRange));
}

char16_t* compileClassInto(const char16_t* text, void* place) {
  assert(text != nullptr && isAligned8(place));
  const size_t length = wcslen16(text);
  auto* compiled = static_cast<CompiledClass*>(place);
  auto* copy = reinterpret_cast<char16_t*>(compiled + 1);
  wcscpy16(copy, text);
  auto* ranges =
      reinterpret_cast<ClassRange*>(reinterpret_cast<char*>(copy) + roundUp8((length + 1) * sizeof(char16_t)));
  RangeList members{ranges, 0};
  collectMembers(text, &members);
  compiled->ascii[0] = 0;
  compiled->ascii[1] = 0;
  size_t above = members.count;
  for (size_t n = 0; n < members.count; ++n) {
    const ClassRange range = members.ranges[n];
    for (uint32_t word = 0; word < 2; ++word) {
      const uint32_t low = std::max<uint32_t>(range.first, 64 * word);
      const uint32_t high = std::min<uint32_t>(range.last, 64 * word + 63);
      if (low > high) continue;
      const uint32_t count = high - low + 1;
      const uint64_t bits = count == 64 ? ~uint64_t{0} : ((uint64_t{1} << count) - 1);
      compiled->ascii[word] |= bits << (low - 64 * word);
    }
    if (range.last >= 128 && above == members.count) above = n;
  }
  // Only the ranges that reach 128 or beyond are kept, the first of them cut to start at 128.
  if (above < members.count && members.ranges[above].first < 128) members.ranges[above].first = 128;
  compiled->ranges = members.ranges + above;
  compiled->rangeCount = uint32_t(members.count - above);
  return copy;
}
