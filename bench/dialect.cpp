// Dialect probes; see dialect.h.
#include "dialect.h"

#include <cstdio>

#include "engines.h"

namespace {

// One pattern tried on one text in every engine; ignoreCase is passed to compileWith as its case
// flag.
struct Probe {
  std::u16string pattern;
  std::u16string text;
  bool ignoreCase;
  const char* shows;  // what the row shows about ours
};

// Each entry becomes one table row, and its "shows" text is printed as written, beside whatever
// spans the engines actually report.
const Probe kProbes[] = {
    {u"a|ab", u"ab", false, "alternatives in written order, the first that matches wins (all agree)"},
    {u"a\\sb", u"a\vb", false, "\\s is tab, CR, LF and space only; vertical tab and form feed are not blanks"},
    {u"a.b", u"a\u2028b", false, ". excludes only CR and LF, not the line separator U+2028"},
    {u"a\\s*$", u"a \n\n", false, "with $ in the pattern no class takes CR or LF: the match stays in its line"},
    {u"^$", u"x\n\ny", false, "^ holds only after a whole run of CR and LF: an empty line inside it is never tried"},
    {u"x*", u"", false, "an empty text never matches, not even an empty pattern"},
    {u"(a*)*b", u"aab", false, "a loop whose body can match empty runs into the depth limit"},
    {std::u16string(u"a+"), std::u16string(7000, u'a'), false,
     "the depth limit fails the first start positions of a long run; a later one matches"},
    {u"[a-z]+", u"ABc", true, "IgnoreCase folds Char edges only, never a class"},
    {u"a{,2}", u"aaa", false, "{,m} means 0 to m"},
    {u"(a", u"a", false, "an unclosed group ends at the end of the pattern"},
    {u"a)b", u"ab", false, "an unbalanced ) ends the parse"},
    {u"*a", u"a", false, "a quantifier with nothing before it applies to an absent operand"},
    {u"[ab", u"b", false, "an unterminated class ends the pattern"},
};

std::string shown(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F)
      out += char(unit);
    else if (unit == u'\n')
      out += "\\n";
    else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", unsigned(unit));
      out += escape;
    }
  }
  // The 22-character limit matches the text column width and is measured on the escaped form.
  // Longer output keeps its first four characters plus the unit count, so 7000 'a' units print as
  // "aaaa...(7000 units)".
  return out.size() > 22 ? out.substr(0, 4) + "...(" + std::to_string(text.size()) + " units)" : out;
}

std::string outcome(Engine engine, const Probe& probe) {
  // The char16_t pattern serves both the ours and PCRE2 fields. The regex field needs wchar_t, so
  // it gets a copy widened unit by unit, which must stay alive until compileWith has used it.
  PeerPatterns patterns{probe.pattern.c_str(), probe.pattern.c_str(), nullptr};
  std::wstring widePattern(probe.pattern.begin(), probe.pattern.end());
  patterns.regex = widePattern.c_str();
  CompiledPattern compiled;
  std::string result = "refused";
  if (compileWith(&compiled, engine, patterns, probe.ignoreCase)) {
    result = spanText(outcomeFrom(&compiled, makeText(probe.text), 0));
  }
  // Called on both paths, refused or not, as addSearchRow also does after a refusal.
  freeCompiled(&compiled);
  return result;
}

}  // namespace

void printDialectProbes() {
  std::printf(
      "\nWhere the dialects differ: the same pattern text in every engine (whole-match span, \"refused\" = syntax "
      "error)\n");
  std::printf("  %-8s %-22s %-14s %-14s %-14s %-14s  %s\n", "pattern", "text", "ours", "PCRE2-16", "PCRE2-16 JIT",
              "std::wregex", "what it shows about ours");
  // The cells are filled in Engine order, which matches the header order: ours, PCRE2-16, PCRE2-16
  // JIT, std::wregex.
  for (const Probe& probe : kProbes) {
    std::string cells[EngineCount];
    for (int e = 0; e < EngineCount; ++e) cells[e] = outcome(Engine(e), probe);
    std::printf("  %-8s %-22s %-14s %-14s %-14s %-14s  %s%s\n", shown(probe.pattern).c_str(), shown(probe.text).c_str(),
                cells[0].c_str(), cells[1].c_str(), cells[2].c_str(), cells[3].c_str(), probe.shows,
                probe.ignoreCase ? " (case ignored)" : "");
  }
}
