// The search for the hardest item line within the depth limit; see adversarial.h.
#include "adversarial.h"

#include <algorithm>
#include <chrono>

#include "input/item_line.h"
#include "pattern/matcher.h"

namespace {

std::u16string run(char16_t unit, int count) { return std::u16string(size_t(count), unit); }

struct Family {
  const char* shape;
  std::u16string (*make)(int k);
};

// Each line fails only at its last unit: the blank inside the location leaves a "3" that neither
// the location nor the trailing blanks can take.
const Family kFamilies[] = {
    {"1{k}-2{k} s@R{k} 3", [](int k) { return run(u'1', k) + u"-" + run(u'2', k) + u" s@" + run(u'R', k) + u" 3"; }},
    {"1{2k}-2{k} s@Room 3", [](int k) { return run(u'1', 2 * k) + u"-" + run(u'2', k) + u" s@Room 3"; }},
    {"1{k}-2{2k} s@Room 3", [](int k) { return run(u'1', k) + u"-" + run(u'2', 2 * k) + u" s@Room 3"; }},
    {"1{k}-2{k}@Room 3", [](int k) { return run(u'1', k) + u"-" + run(u'2', k) + u"@Room 3"; }},
    {"1{k} s@R{k} 3", [](int k) { return run(u'1', k) + u" s@" + run(u'R', k) + u" 3"; }},
    {"１{k}－２{k} s＠R{k} 3", [](int k) { return run(u'１', k) + u"－" + run(u'２', k) + u" s＠" + run(u'R', k) + u" 3"; }},
    {" {k}1{k}-2{k} s@Room 3", [](int k) { return run(u' ', k) + run(u'1', k) + u"-" + run(u'2', k) + u" s@Room 3"; }},
    {"1{k}-2{k} {k}s@Room 3", [](int k) { return run(u'1', k) + u"-" + run(u'2', k) + run(u' ', k) + u"s@Room 3"; }},
};

// No line of any family reaches this scale within the depth limit.
constexpr int ScaleCeiling = 1 << 15;

bool exceedsDepth(const PatternMatcher& matcher, const std::u16string& line) {
  MatchContext context{matcher.automaton, nullptr, matcher.flags};
  return matchAt(&context, matcher.automaton->startState, line.c_str(), 0) == DepthExceeded;
}

// The largest k whose line stays within the depth limit (0 when even k = 1 does not).
int largestScale(const PatternMatcher& matcher, const Family& family) {
  int below = 0;  // within the limit
  int above = 1;  // over the limit, once found
  while (above < ScaleCeiling && !exceedsDepth(matcher, family.make(above))) {
    below = above;
    above *= 2;
  }
  while (above - below > 1) {
    int middle = below + (above - below) / 2;
    (exceedsDepth(matcher, family.make(middle)) ? above : below) = middle;
  }
  return below;
}

double bestSearchSeconds(PatternMatcher* matcher, const std::u16string& line) {
  double best = 1e9;
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto started = std::chrono::steady_clock::now();
    matcher->match(line.c_str());
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  return best;
}

}  // namespace

std::vector<AdversarialLine> searchAdversarialLines() {
  PatternMatcher matcher;
  matcher.init();
  matcher.compile(ItemLinePattern);
  std::vector<AdversarialLine> found;
  for (const Family& family : kFamilies) {
    int scale = largestScale(matcher, family);
    if (scale == 0) continue;
    std::u16string line = family.make(scale);
    found.push_back({family.shape, scale, line, bestSearchSeconds(&matcher, line)});
  }
  matcher.release();
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.seconds > b.seconds; });
  return found;
}
