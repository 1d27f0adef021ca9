// The search for the item line that makes our matcher work hardest within its depth limit.
//
// Each family is a shape of line that ItemLinePattern refuses only at its very end, after long
// runs that each group can take a share of (digit runs, a dash, more digits, a location with a
// blank in it). A family is scaled up to its largest size whose first walk stays within
// MaxMatchDepth: one size further the walk hits the limit on its first greedy path and gives up
// at once, so the hardest line of a family sits right below that size. The worst of the
// families is the adversarial line of the table.
#pragma once

#include <string>
#include <vector>

struct AdversarialLine {
  std::string shape;    // the family, e.g. "1{k}-2{k} s@R{k} 3"
  int scale;            // k: the largest within the depth limit
  std::u16string line;  // the line at that scale
  double seconds;       // one search of it by our engine (the best of a few)
};

// Every family at its largest scale, slowest first.
std::vector<AdversarialLine> searchAdversarialLines();
