// Fuzz target: an arbitrary pattern compiled through PatternMatcher and matched against
// arbitrary texts, each with and without IgnoreCase, walked to its end the way the option reader
// walks a command line (match, groups, matchEnd).
//
// Input: 16-bit units, each from two bytes, low byte first (an odd last byte is dropped). The
// units up to the first 0 are the pattern (at most MaxPatternUnits); every further run of units
// up to a 0 is one text. Checks, beside the sanitizers: the slot count is the automaton's, the
// whole match and every group text lie inside the text searched, matchEnd moves forward, the
// other slots give null, and release leaves no block of the local heap behind.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "pattern/match_object.h"
#include "platform/local_heap.h"
#include "platform/wide_string.h"

namespace {

// Longer patterns add little that shorter ones do not reach, and the parser's recursion grows
// with the length of a sequence.
constexpr size_t MaxPatternUnits = 64;

// Brace quantifiers copy their operand once per pass, and nested braces multiply: a{9999}{9999}
// asks for a hundred million nodes. Patterns whose rough tree size passes this are skipped; the
// engine's answer to them is running out of memory, which is no finding.
constexpr long MaxTreeEstimate = 20000;

// Matches and walk steps per text; every step moves forward, so this only bounds the work.
constexpr int MaxWalkSteps = 8;

long saturated(long value) { return value > MaxTreeEstimate ? MaxTreeEstimate + 1 : value; }

// The number of tree nodes the pattern roughly expands to: each atom counts 1, a group the sum
// of its content, and a brace multiplies the atom before it by its larger bound plus one.
long treeEstimate(const std::u16string& pattern) {
  struct Level {
    long total;  // nodes of this group so far
    long last;   // nodes of the last atom, which a brace multiplies
  };
  std::vector<Level> levels{{0, 0}};
  for (size_t i = 0; i < pattern.size(); ++i) {
    char16_t unit = pattern[i];
    Level& level = levels.back();
    if (unit == u'(') {
      levels.push_back({0, 0});
    } else if (unit == u')' && levels.size() > 1) {
      long group = levels.back().total + 2;
      levels.pop_back();
      levels.back().last = group;
      levels.back().total = saturated(levels.back().total + group);
    } else if (unit == u'{') {
      long bounds[2] = {0, 0};
      int which = 0;
      for (++i; i < pattern.size() && pattern[i] != u'}'; ++i) {
        if (pattern[i] == u',')
          which = 1;
        else if (pattern[i] >= u'0' && pattern[i] <= u'9')
          bounds[which] = saturated(bounds[which] * 10 + (pattern[i] - u'0'));
      }
      long passes = std::max(bounds[0], bounds[1]) + 1;
      level.total = saturated(level.total + level.last * (passes - 1));
      level.last = saturated(level.last * passes);
    } else {
      if (unit == u'\\') ++i;
      if (unit == u'[') i = std::min(pattern.find(u']', i + 1), pattern.size());
      level.last = 1;
      level.total = saturated(level.total + 1);
    }
  }
  long total = 0;
  for (const Level& level : levels) total = saturated(total + level.total);
  return total;
}

void walkText(PatternMatcher* matcher, const std::u16string& text) {
  const char16_t* const begin = text.c_str();
  const char16_t* const end = begin + text.size();
  const char16_t* from = begin;
  for (int step = 0; step < MaxWalkSteps && from; ++step) {
    int32_t slots = matcher->match(from);
    if (slots == 0) {
      FuzzCheck(matcher->group(0) == nullptr && matcher->matchEnd() == nullptr, "no group or end after a failed match");
      return;
    }
    FuzzCheck(slots == matcher->automaton->slotCount, "match returns the automaton's slot count");
    const CaptureSpan whole = matcher->captures[0];
    FuzzCheck(from <= whole.spanStart && whole.spanStart <= whole.spanEnd && whole.spanEnd <= end,
              "the whole match lies inside the text searched");
    for (int32_t n = 0; n < slots; ++n) {
      const char16_t* group = matcher->group(n);
      if (n == 0) FuzzCheck(group != nullptr, "slot 0 always gives a text after a match");
      if (group) FuzzCheck(wcslen16(group) <= size_t(end - from), "a group text is no longer than the text searched");
    }
    FuzzCheck(matcher->group(slots) == nullptr && matcher->group(-1) == nullptr, "slots outside the count give null");
    const char16_t* next = matcher->matchEnd();
    FuzzCheck(next == nullptr || (from < next && next < end), "matchEnd moves forward inside the text");
    from = next;
  }
}

// One run of the input; -1 keeps it out of the corpus.
int runInput(const uint8_t* data, size_t size) {
  std::vector<std::u16string> pieces(1);
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t unit = char16_t(data[i] | data[i + 1] << 8);
    if (unit == 0)
      pieces.emplace_back();
    else
      pieces.back() += unit;
  }
  std::u16string& pattern = pieces.front();
  if (pattern.size() > MaxPatternUnits) pattern.resize(MaxPatternUnits);
  if (treeEstimate(pattern) > MaxTreeEstimate) return -1;  // keeps the input out of the corpus

  const long heapBefore = LocalHeapOutstanding();
  PatternMatcher matcher;
  matcher.init();
  if (matcher.compile(pattern.c_str())) {
    for (size_t t = 1; t < pieces.size(); ++t) {
      for (uint32_t flags : {0u, IgnoreCase}) {
        matcher.flags = flags;
        walkText(&matcher, pieces[t]);
      }
    }
  }
  matcher.release();
  FuzzCheck(LocalHeapOutstanding() == heapBefore, "release leaves no local-heap block behind");
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return RunTimed(data, size, &runInput); }
