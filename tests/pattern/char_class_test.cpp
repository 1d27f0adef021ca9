// Tests of the compiled classes: the walk reads each class edge's compiled form, and matchClass
// stays the definition. They must agree on every unit for every class text the tests, the system's
// two patterns and the fuzz corpus use.
#include "pattern/char_class.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/options.h"
#include "input/item_line.h"
#include "matcher_rows.h"
#include "pattern/automaton.h"
#include "pattern/matcher.h"
#include "support/capture_dump.h"

namespace {

// The pattern part of each input of the pattern fuzzer's corpus (units up to the first 0, at most
// 64 of them, as the fuzz target reads it).
std::vector<std::u16string> fuzzCorpusPatterns() {
  // The corpus's folder comes from the build (QM_PATTERN_CORPUS): __FILE__ is relative where the
  // compiler maps the source folder away, as Debian's build flags do.
  const std::filesystem::path corpus = QM_PATTERN_CORPUS;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::u16string> patterns;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::u16string pattern;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      char16_t unit = char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
      if (unit == 0 || pattern.size() == 64) break;
      pattern += unit;
    }
    patterns.push_back(pattern);
  }
  return patterns;
}

// Patterns of the other pattern tests that hold classes: brackets of every form, ".", the class
// escapes, hexadecimal escapes.
const char16_t* const ClassPatterns[] = {
    u"[abc]",
    u"[]a]",
    u"[^]a]",
    u"[^a]",
    u"[a^]",
    u"[a[b-]",
    u"[a\\]b]",
    u"[\\d_]",
    u"[\\D\\S\\W\\s\\w]",
    u"[\\\\]",
    u"[\\t]",
    u"[\\x41-\\x5A]",
    u"[\\xZ]",
    u"[a\\-z]",
    u"[\\^a]",
    u"[\\s\u3000]",
    u"[a]]",
    u".",
    u"\\d",
    u"\\D",
    u"\\w",
    u"\\W",
    u"\\s",
    u"\\S",
    u"\\x00",
    u"\\xZ",
    u"[-a]",
    u"[a-]",
    u"[z-a]",
    u"[\\x5Cd]",
    u"[\\x5C-z]",
    u"[^\\x5C]",
    u"[\\u3041-\\u3093\\uFF10-\\uFF19]",
    u"[^\\uFFFF]",
    u"[^]",
    u"(a|[bc])+?x{2,3}\\d*",
    u"(a|[b-d])*?x{1,2}",
    u"([a-c]|d)*e",
};

TEST(CompiledClass, AgreesWithMatchClassOnEveryUnit) {
  std::set<std::u16string> texts;
  for (const ClassCase& row : ClassCases) texts.insert(row.classText);
  std::vector<std::u16string> patterns{ItemLinePattern, OptionPattern};
  for (const SearchCase& row : SearchCases) patterns.push_back(row.pattern);
  for (const char16_t* piece : PatternPieces) patterns.push_back(piece);
  for (const char16_t* pattern : ClassPatterns) patterns.push_back(pattern);
  const std::vector<std::u16string> corpus = fuzzCorpusPatterns();
  EXPECT_GT(corpus.size(), 10u);
  patterns.insert(patterns.end(), corpus.begin(), corpus.end());

  // The class texts of automata are checked as the automaton holds them compiled; the others
  // compiled here.
  long edges = 0;
  for (const std::u16string& pattern : patterns) {
    Automaton* automaton = compilePattern(pattern.c_str());
    ASSERT_NE(automaton, nullptr) << showText(pattern);
    for (int32_t state = 0; state < automaton->stateCount; ++state) {
      for (const Transition* edge = automaton->transitions[state]; edge; edge = edge->next) {
        if (edge->kind != NodeKind::CharClass) continue;
        const auto* text = reinterpret_cast<const char16_t*>(edge->payload);
        texts.insert(text);
        ++edges;
        const CompiledClass* compiled = compiledClassOf(text);
        for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
          if (classHolds(compiled, char16_t(unit)) != (matchClass(text, char16_t(unit)) == 1)) {
            ADD_FAILURE() << "class " << showText(text) << " of pattern " << showText(pattern) << ", unit " << unit;
            break;
          }
        }
      }
    }
    freeAutomaton(automaton);
  }
  EXPECT_GT(edges, 50);
  for (const std::u16string& text : texts) {
    std::vector<uint64_t> place(compiledClassBytes(text.size()) / sizeof(uint64_t));
    const char16_t* copy = compileClassInto(text.c_str(), place.data());
    EXPECT_EQ(std::u16string(copy), text);
    const CompiledClass* compiled = compiledClassOf(copy);
    for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
      if (classHolds(compiled, char16_t(unit)) != (matchClass(text.c_str(), char16_t(unit)) == 1)) {
        ADD_FAILURE() << "class " << showText(text) << ", unit " << unit;
        break;
      }
    }
  }
  RecordProperty("class texts", std::to_string(texts.size()));
}

}  // namespace
