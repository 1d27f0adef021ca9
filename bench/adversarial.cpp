// The search for the hardest item lines within the depth limit; see adversarial.h.
#include "adversarial.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "input/item_line.h"
#include "pattern/matcher.h"
#include "platform/local_heap.h"

namespace {

std::u16string run(char16_t unit, int count) { return std::u16string(size_t(count), unit); }

struct Family {
  const char* shape;
  std::u16string (*make)(int k);
};

// Each line fails only at its last unit: the blank inside the location leaves a "3" that neither
// the location nor the trailing blanks can take. ", wide": full-width digits, dash and at-sign.
// The first family is the one digitRunsAtDepthLimit measures.
const Family kFamilies[] = {
    {"1{k}-2{k} s@R{k} 3", [](int k) { return run(u'1', k) + u"-" + run(u'2', k) + u" s@" + run(u'R', k) + u" 3"; }},
    {"1{2k}-2{k} s@Room 3", [](int k) { return run(u'1', 2 * k) + u"-" + run(u'2', k) + u" s@Room 3"; }},
    {"1{k}-2{2k} s@Room 3", [](int k) { return run(u'1', k) + u"-" + run(u'2', 2 * k) + u" s@Room 3"; }},
    {"1{k}-2{k}@Room 3", [](int k) { return run(u'1', k) + u"-" + run(u'2', k) + u"@Room 3"; }},
    {"1{k} s@R{k} 3", [](int k) { return run(u'1', k) + u" s@" + run(u'R', k) + u" 3"; }},
    {"1{k}-2{k} s@R{k} 3, wide",
     [](int k) { return run(u'１', k) + u"－" + run(u'２', k) + u" s＠" + run(u'R', k) + u" 3"; }},
    {" {k}1{k}-2{k} s@Room 3", [](int k) { return run(u' ', k) + run(u'1', k) + u"-" + run(u'2', k) + u" s@Room 3"; }},
    {"1{k}-2{k} {k}s@Room 3", [](int k) { return run(u'1', k) + u"-" + run(u'2', k) + run(u' ', k) + u"s@Room 3"; }},
};

// No line of any family reaches this scale within the depth limit.
constexpr int ScaleCeiling = 1 << 15;

// The line without the blank before its last unit: it matches on its greedy first walk, which
// goes as deep as the first walk of the refused line, and so answers quickly whether that walk
// stays within the depth limit.
bool exceedsDepth(const PatternMatcher& matcher, const Family& family, int k) {
  std::u16string twin = family.make(k);
  twin.erase(twin.size() - 2, 1);
  MatchContext context{matcher.automaton, nullptr, matcher.flags};
  return matchAt(&context, matcher.automaton->startState, twin.c_str(), 0) == DepthExceeded;
}

int largestScale(const PatternMatcher& matcher, const Family& family) {
  int below = 0;  // within the limit
  int above = 1;  // over the limit, once found
  while (above < ScaleCeiling && !exceedsDepth(matcher, family, above)) {
    below = above;
    above *= 2;
  }
  while (above - below > 1) {
    int middle = below + (above - below) / 2;
    (exceedsDepth(matcher, family, middle) ? above : below) = middle;
  }
  return below;
}

// One search by the plain walk (the failure memo and the start filter off), which is what the
// families stress: with them every family is refused in milliseconds, and its lines would grow to
// sizes that the peers cannot finish.
double searchSeconds(PatternMatcher* matcher, const std::u16string& line) {
  const WalkOptions plain{.failureMemo = false, .startFilter = false};
  CaptureSpan* captures = nullptr;
  auto started = std::chrono::steady_clock::now();
  if (searchTextWith(matcher->automaton, line.c_str(), &captures, matcher->flags, plain, nullptr) > 0)
    LocalFree(captures);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// Sizes below this time say more about the clock than about the growth.
constexpr double FitFloorSeconds = 0.005;

// Least-squares slope of log(time) over log(k), from the sizes that took long enough.
double fitGrowth(const std::vector<std::pair<int, double>>& sizes) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (auto [k, seconds] : sizes) {
    if (seconds < FitFloorSeconds) continue;
    double x = std::log(double(k)), y = std::log(seconds);
    n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
  }
  return n < 2 ? 0 : (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

// Grows k by half at a time up to the depth limit or the time budget.
AdversarialLine measureFamily(PatternMatcher* matcher, const Family& family) {
  AdversarialLine found{family.shape, largestScale(*matcher, family), 0, 0, {}, 0, 0, 0};
  found.depthLength = family.make(found.depthScale).size();
  std::vector<std::pair<int, double>> sizes;
  for (int k = 4; found.seconds <= AdversarialBudgetSeconds && found.scale < found.depthScale;
       k = std::min(found.depthScale, k + k / 2)) {
    found.scale = k;
    found.line = family.make(k);
    found.seconds = searchSeconds(matcher, found.line);
    sizes.push_back({k, found.seconds});
  }
  found.growth = fitGrowth(sizes);
  found.projectedSeconds = found.seconds * std::pow(double(found.depthScale) / found.scale, found.growth);
  return found;
}

}  // namespace

std::vector<AdversarialLine> searchAdversarialLines() {
  PatternMatcher matcher;
  matcher.init();
  matcher.compile(ItemLinePattern);
  std::vector<AdversarialLine> found;
  for (const Family& family : kFamilies) found.push_back(measureFamily(&matcher, family));
  matcher.release();
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.projectedSeconds > b.projectedSeconds; });
  return found;
}

AdversarialLine digitRunsAtDepthLimit() {
  PatternMatcher matcher;
  matcher.init();
  matcher.compile(ItemLinePattern);
  const Family& family = kFamilies[0];
  const int k = largestScale(matcher, family);
  std::u16string line = family.make(k);
  const double seconds = searchSeconds(&matcher, line);
  matcher.release();
  return {family.shape, k, line.size(), k, line, seconds, 0, seconds};
}
