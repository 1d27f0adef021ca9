// The search for the item lines that make our matcher work hardest within its depth limit.
//
// Each family is a shape of line that ItemLinePattern refuses only at its very end, after long
// runs that several groups can share (digit runs, a dash, more digits, blanks, a location with a
// blank in it), scaled by k. The walk grows polynomially in k (about k^2 to k^4, by family), and
// the largest line of a family whose first walk stays within MaxMatchDepth can take hours, so
// the search measures each family up to a time budget and projects the rest: the time at the
// depth limit is the last time measured, grown by the power of k seen between the last two sizes.
#pragma once

#include <string>
#include <vector>

struct AdversarialLine {
  std::string shape;        // the family, e.g. "1{k}-2{k} s@R{k} 3"
  int depthScale;           // the largest k whose greedy first walk stays within MaxMatchDepth
  size_t depthLength;       // units of the line at depthScale
  int scale;                // the largest k measured (depthScale at most)
  std::u16string line;      // the line at scale
  double seconds;           // one search of it by our engine
  double growth;            // p in time ~ k^p, from the last two sizes measured; 0 with one size
  double projectedSeconds;  // the estimated time at depthScale
};

// A family grows until one search takes longer than this; beyond, its time is projected.
constexpr double AdversarialBudgetSeconds = 0.5;

// Every family, slowest measured line first.
std::vector<AdversarialLine> searchAdversarialLines();
