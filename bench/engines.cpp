// The engines behind one compile / search / free; see engines.h.
#include "engines.h"

#include "pattern/matcher.h"
#include "platform/local_heap.h"

// The names are indexed by int(Engine), so their order must follow the enum's values, from Ours =
// 0 to StdRegex = 3.
const char* const g_engineNames[EngineCount] = {"ours", "PCRE2-16", "PCRE2-16 JIT", "std::wregex"};

namespace {

// PCRE2's JIT runs on a stack of its own; the default 32 KiB is too small for the backtracking
// of the long and adversarial lines, which would then count as the peer giving up.
constexpr size_t JitStackMax = 64 * 1024 * 1024;

// Made on the first call and shared by every Pcre2Jit search for the rest of the process; it is
// never freed. The JIT stack starts at 32 KiB and may grow up to JitStackMax.
pcre2_match_context* jitContext() {
  static pcre2_match_context* context = [] {
    pcre2_match_context* made = pcre2_match_context_create(nullptr);
    pcre2_jit_stack_assign(made, nullptr, pcre2_jit_stack_create(32 * 1024, JitStackMax, nullptr));
    return made;
  }();
  return context;
}

// The newline convention that makes "^" and "$" of PCRE2 meet CR and LF as ours do.
pcre2_compile_context* compileContext() {
  // Made once and shared by every PCRE2 compile, for the interpreter and the JIT alike.
  static pcre2_compile_context* context = [] {
    pcre2_compile_context* made = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(made, PCRE2_NEWLINE_ANYCRLF);
    return made;
  }();
  return context;
}

// When the JIT compile fails, compiled->code stays set, so freeCompiled still releases it.
bool compilePcre2(CompiledPattern* compiled, const char16_t* pattern, bool jit, bool ignoreCase) {
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  uint32_t options = PCRE2_MULTILINE | (ignoreCase ? PCRE2_CASELESS : 0);
  compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, options, &error,
                                 &errorOffset, compileContext());
  if (!compiled->code) return false;
  if (jit && pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE) != 0) return false;
  // Sized from the pattern's capture groups, and reused by every search with this pattern.
  compiled->matchData = pcre2_match_data_create_from_pattern(compiled->code, nullptr);
  return true;
}

// A zero from match means no match. captures[0] is the whole match, so its pointers less text give
// unit offsets: a match of "bc" in "abc" gives (1, 3).
Span searchOurs(CompiledPattern* compiled, const char16_t* text) {
  PatternMatcher& matcher = compiled->ours;
  if (matcher.match(text) == 0) return {NoMatch, 0};
  return {matcher.captures[0].spanStart - text, matcher.captures[0].spanEnd - text};
}

// The explicit length means PCRE2 needs no terminator. Every negative result other than NOMATCH,
// such as a match or depth limit, becomes GaveUp. The interpreter gets no match context, so it
// runs with PCRE2's defaults.
Span searchPcre2(CompiledPattern* compiled, const char16_t* text, size_t length) {
  int result = pcre2_match(compiled->code, reinterpret_cast<PCRE2_SPTR>(text), length, 0, 0, compiled->matchData,
                           compiled->engine == Engine::Pcre2Jit ? jitContext() : nullptr);
  if (result == PCRE2_ERROR_NOMATCH) return {NoMatch, 0};
  if (result < 0) return {GaveUp, 0};
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(compiled->matchData);
  return {long(ovector[0]), long(ovector[1])};
}

// The implementation throws error_complexity or error_stack when its own limits stop the search,
// and that is reported as GaveUp. The end is position plus length of the whole match.
Span searchRegex(CompiledPattern* compiled, const wchar_t* text, size_t length) {
  std::wcmatch found;
  try {
    if (!std::regex_search(text, text + length, found, *compiled->regex)) return {NoMatch, 0};
  } catch (const std::regex_error&) {  // error_complexity or error_stack
    return {GaveUp, 0};
  }
  return {long(found.position(0)), long(found.position(0) + found.length(0))};
}

}  // namespace

// Each char16_t becomes one wchar_t, even in a surrogate pair, so an offset into units is the same
// offset into wide.
BenchText makeText(std::u16string units) {
  std::wstring wide(units.begin(), units.end());
  return {std::move(units), std::move(wide)};
}

// The sentinels are checked first; a match {3, 7} prints as "(3, 7)".
std::string spanText(Span span) {
  if (span.start == NoMatch) return "no match";
  if (span.start == GaveUp) return "gave up";
  return "(" + std::to_string(span.start) + ", " + std::to_string(span.end) + ")";
}

// Every member is reset before the switch, whatever the engine. freeCompiled can then release the
// struct after any outcome, including a failed or peer compile.
bool compileWith(CompiledPattern* compiled, Engine engine, const PeerPatterns& patterns, bool ignoreCase) {
  compiled->engine = engine;
  compiled->ours.init();
  compiled->code = nullptr;
  compiled->matchData = nullptr;
  compiled->regex.reset();
  switch (engine) {
    case Engine::Ours:
      compiled->ours.flags = ignoreCase ? IgnoreCase : 0;
      // compile returns null when it refuses the pattern.
      return compiled->ours.compile(patterns.ours) != nullptr;
    case Engine::Pcre2:
    case Engine::Pcre2Jit: return compilePcre2(compiled, patterns.pcre2, engine == Engine::Pcre2Jit, ignoreCase);
    case Engine::StdRegex:
      try {
        auto syntax =
            std::regex::ECMAScript | std::regex::multiline | (ignoreCase ? std::regex::icase : std::regex::flag_type{});
        compiled->regex = std::make_unique<std::wregex>(patterns.regex, syntax);
        return true;
      } catch (const std::regex_error&) {
        return false;
      }
  }
  // Reached only for a value outside the enum.
  return false;
}

// The PCRE2 free functions return at once on null. Nulling the members afterwards keeps a second
// free from releasing the same objects twice.
void freeCompiled(CompiledPattern* compiled) {
  compiled->ours.release();
  pcre2_match_data_free(compiled->matchData);
  pcre2_code_free(compiled->code);
  compiled->matchData = nullptr;
  compiled->code = nullptr;
  compiled->regex.reset();
}

// The pointer at offset still ends at the string's terminator, so ours sees the rest as a text of
// its own. offset must not exceed the text's size, or the size_t length wraps. The returned span
// counts from offset.
Span searchFrom(CompiledPattern* compiled, const BenchText& text, size_t offset) {
  const size_t length = text.units.size() - offset;
  switch (compiled->engine) {
    case Engine::Ours: return searchOurs(compiled, text.units.c_str() + offset);
    case Engine::Pcre2:
    case Engine::Pcre2Jit: return searchPcre2(compiled, text.units.c_str() + offset, length);
    case Engine::StdRegex: return searchRegex(compiled, text.wide.c_str() + offset, length);
  }
  return {NoMatch, 0};
}

// Reads the ours member, so the pattern must have been compiled for Engine::Ours. The walk
// allocates captures, which are released with LocalFree once the span is copied.
Span searchPlainWalk(const CompiledPattern* compiled, const BenchText& text) {
  const WalkOptions plain{.failureMemo = false, .startFilter = false};
  const char16_t* start = text.units.c_str();
  CaptureSpan* captures = nullptr;
  if (searchTextWith(compiled->ours.automaton, start, &captures, compiled->ours.flags, plain, nullptr) == 0)
    return {NoMatch, 0};
  Span found{captures[0].spanStart - start, captures[0].spanEnd - start};
  LocalFree(captures);
  return found;
}

// A peer's answer, a match or an offset at or past the end is returned unchanged. Only the first
// start position is probed again, so a depth limit reached at a later start still reads NoMatch.
Span outcomeFrom(CompiledPattern* compiled, const BenchText& text, size_t offset) {
  Span found = searchFrom(compiled, text, offset);
  const PatternMatcher& matcher = compiled->ours;
  if (compiled->engine != Engine::Ours || found.start != NoMatch || offset >= text.units.size()) return found;
  MatchContext context{matcher.automaton, nullptr, matcher.flags};
  const char16_t* start = text.units.c_str() + offset;
  if (matcher.automaton && matchAt(&context, matcher.automaton->startState, start, 0) == DepthExceeded) {
    return {GaveUp, 0};
  }
  return found;
}

// found counts from offset, so offset is added back. With "aXa" and a pattern for "a", the walk
// yields (0, 1), then from 1 finds (1, 2) and records (2, 3), and stops at 3. An empty match at
// (0, 0) moves the offset to 1. NoMatch and GaveUp both end the walk.
std::vector<Span> walkSpans(CompiledPattern* compiled, const BenchText& text) {
  std::vector<Span> spans;
  size_t offset = 0;
  while (offset < text.units.size()) {
    Span found = searchFrom(compiled, text, offset);
    if (found.start < 0) break;
    spans.push_back({long(offset) + found.start, long(offset) + found.end});
    offset += found.end + (found.end == found.start ? 1 : 0);
  }
  return spans;
}
