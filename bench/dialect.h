// Where the peers' semantics differ from our dialect, shown on small probes.
//
// Each probe hands the same pattern text to every engine, configured as for the benchmarks
// (PCRE2 multi-line with CR and LF as newlines, std::wregex ECMAScript multi-line), and prints
// the whole-match span each finds. The benchmark patterns avoid these differences by writing
// each peer's pattern in its own terms (cases.cpp).
#pragma once

void printDialectProbes();
