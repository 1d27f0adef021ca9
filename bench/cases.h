// What the benchmarks measure: the system's two patterns, each written for every engine, and
// the texts they are matched against.
#pragma once

#include "engines.h"

// ItemLinePattern and the option pattern of the option reader, in each engine's terms.
extern const PeerPatterns g_itemLinePeers;
extern const PeerPatterns g_optionPeers;

// The line of the typical run (27 units).
extern const char16_t TypicalLine[];

// A dated line with a subject of about 5,000 units and a location.
std::u16string longLine();

// The option prefix that the option walk reads: three options, then the rest of the line.
extern const char16_t OptionLine[];
