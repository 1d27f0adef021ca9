// The engines the benchmarks compare: ours and three peers, behind one compile / search / free.
//
// A CompiledPattern holds one pattern compiled by one engine; searchSpan runs one search and
// reports the whole-match span in code units from the start of the text. Each peer gets the
// pattern text written for it (PeerPatterns): the same language in the peer's own syntax, so
// that the spans can agree. Ours reads zero-terminated char16_t text; PCRE2's 16-bit library
// reads the same units with a length; std::wregex reads wchar_t, 32 bits wide here, so its texts
// are widened once in set-up.
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "pattern/match_object.h"

enum class Engine : int {
  Ours = 0,
  Pcre2 = 1,     // PCRE2-16, interpreter
  Pcre2Jit = 2,  // PCRE2-16, JIT-compiled
  StdRegex = 3,  // std::wregex, ECMAScript grammar
};
constexpr int EngineCount = 4;
extern const char* const g_engineNames[EngineCount];

// One pattern as each engine writes it.
struct PeerPatterns {
  const char16_t* ours;   // our dialect
  const char16_t* pcre2;  // compiled with PCRE2_MULTILINE and the ANYCRLF newline convention
  const wchar_t* regex;   // compiled with ECMAScript | multiline
};

// A text in both widths: ours and PCRE2 read units, std::wregex reads the widened copy.
struct BenchText {
  std::u16string units;
  std::wstring wide;
};
BenchText makeText(std::u16string units);

// Where a search ended up. start and end count code units from the text given to the search.
struct Span {
  long start;  // NoMatch, GaveUp, or the start of the whole match
  long end;    // the end of the whole match; meaningful only for a match
};
constexpr long NoMatch = -1;
constexpr long GaveUp = -2;  // a peer stopped at its own limit (PCRE2 match or depth limit)
std::string spanText(Span span);

struct CompiledPattern {
  Engine engine;
  PatternMatcher ours;                 // Ours: made by init, released by freeCompiled
  pcre2_code* code;                    // Pcre2, Pcre2Jit: the compiled pattern, else null
  pcre2_match_data* matchData;         // Pcre2, Pcre2Jit: sized for the pattern's groups
  std::unique_ptr<std::wregex> regex;  // StdRegex
};

// Compiles the engine's text of patterns into compiled; false when the engine refuses it (a
// peer's syntax error; ours refuses only when memory runs out). ignoreCase: IgnoreCase for
// ours, PCRE2_CASELESS for PCRE2, icase for std::wregex. freeCompiled releases it either way.
bool compileWith(CompiledPattern* compiled, Engine engine, const PeerPatterns& patterns, bool ignoreCase);
void freeCompiled(CompiledPattern* compiled);

// Our engine with the failure memo and the start filter switched off (the plain backtracking walk)
// on the whole text.
Span searchPlainWalk(const CompiledPattern* compiled, const BenchText& text);

// One search of the text from offset on, as a text of its own (so "^" holds at offset, as it
// does for our matchEnd walk). Ours answers NoMatch also when it gave up at its depth limit.
Span searchFrom(CompiledPattern* compiled, const BenchText& text, size_t offset);

// searchFrom, and for ours a NoMatch looked into once more: when the walk from the first start
// position reaches the depth limit, the answer is GaveUp. For the set-up checks, not for timing:
// that walk costs as much as the search.
Span outcomeFrom(CompiledPattern* compiled, const BenchText& text, size_t offset);

// The walk of the option reader: search, continue after the match (one unit further after an
// empty one), until a search fails or the text ends. The spans count from the start of text.
std::vector<Span> walkSpans(CompiledPattern* compiled, const BenchText& text);
