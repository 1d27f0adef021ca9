// The search for the item lines that make our matcher's plain walk work hardest within its depth
// limit.
//
// Each family is a shape of line that ItemLinePattern refuses only at its very end, after long
// runs that several groups can share (digit runs, a dash, more digits, blanks, a location with a
// blank in it), scaled by k. The walk grows polynomially in k (about k^2 to k^4, by family), and
// the largest line of a family whose first walk stays within MaxMatchDepth can take hours, so
// the search measures each family up to a time budget and projects the rest: time ~ k^p, with p
// fitted to the sizes measured.
#pragma once

#include <string>
#include <vector>

struct AdversarialLine {
  std::string shape;        // the family, e.g. "1{k}-2{k} s@R{k} 3"
  int depthScale;           // the largest k whose greedy first walk stays within MaxMatchDepth
  size_t depthLength;       // units of the line at depthScale
  int scale;                // the largest k measured (depthScale at most)
  std::u16string line;      // the line at scale
  double seconds;           // one search of it by our plain walk (the failure memo off)
  double growth;            // p in time ~ k^p over the sizes measured; 0 when too few took long enough
  double projectedSeconds;  // the estimated time at depthScale
};

// A family grows until one search takes longer than this; beyond, its time is projected.
constexpr double AdversarialBudgetSeconds = 0.5;

// Every family, the slowest projected first.
std::vector<AdversarialLine> searchAdversarialLines();

// The shape the measurements start from: digit runs, a dash, more digits, then a location with a
// blank in it, at the largest k within the depth limit. One search takes about a second.
AdversarialLine digitRunsAtDepthLimit();
