// Tests of the pattern parser: pattern text to tree dump, the quantifier expansions, the tree
// operations, the brace limit and running out of memory during a parse.
#include "pattern/parser.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/options.h"
#include "input/item_line.h"
#include "platform/local_heap.h"
#include "support/heap_sweep.h"

namespace {

// The tree of pattern as a dump, or "null" when the parse gave nothing. Checks that releasing the
// parse gives back every block.
std::string parse(const std::u16string& pattern) {
  const long outstanding = LocalHeapOutstanding();
  PatternScanner* scanner = parsePattern(pattern.c_str());
  const std::string dump = scanner != nullptr ? dumpTree(scanner->root) : "null";
  if (scanner != nullptr) releaseParse(scanner);
  EXPECT_EQ(LocalHeapOutstanding(), outstanding) << "leak parsing " << dumpText(pattern.c_str());
  return dump;
}

struct TreeCase {
  std::u16string pattern;
  std::string tree;
};

const TreeCase TreeCases[] = {
    {u"", "Empty"},
    {u"a", "Char a"},
    {u"abc", "Concat(Concat(Char a, Char b), Char c)"},
    {u"\uFF10", "Char \\uFF10"},
    // Alternation: the alternative written first is innermost and on the right.
    {u"a|b|c", "Alternate(Char c, Alternate(Char b, Char a))"},
    {u"|a", "Alternate(Char a, Empty)"},
    {u"a|", "Alternate(Empty, Char a)"},
    {u"ab|cd", "Alternate(Concat(Char c, Char d), Concat(Char a, Char b))"},
    // Groups.
    {u"(a)", "Concat(GroupOpen 1, Concat(Char a, GroupClose 1))"},
    {u"((a)(b))",
     "Concat(GroupOpen 1, Concat(Concat(Concat(GroupOpen 2, Concat(Char a, GroupClose 2)), "
     "Concat(GroupOpen 3, Concat(Char b, GroupClose 3))), GroupClose 1))"},
    {u"()", "Concat(GroupOpen 1, Concat(Empty, GroupClose 1))"},
    {u"(a", "Concat(GroupOpen 1, Concat(Char a, GroupClose 1))"},
    {u"(a|b", "Concat(GroupOpen 1, Concat(Alternate(Char b, Char a), GroupClose 1))"},
    {u"a)b", "Char a"},
    {u"a|b)c|d", "Alternate(Char b, Char a)"},
    {u")", "Empty"},
    // Atoms.
    {u"^a$", "Concat(Concat(LineStart, Char a), LineEnd)"},
    {u"[a-z]\\d.", "Concat(Concat(CharClass [a-z], CharClass [0-9]), CharClass [\\u0009 -\\uFFFD])"},
    {u"\\x00", "CharClass []"},
    {u"a\\", "Concat(Char a, Char \\)"},
    {u"\\", "Char \\"},
    {u"a]b}", "Concat(Concat(Concat(Char a, Char ]), Char b), Char })"},
    {u"[ab", "Empty"},
    {u"x{2", "Char x"},
    // Quantifiers.
    {u"a*", "Star(Char a)"},
    {u"a*?", "LazyStar(Char a)"},
    {u"a+", "Concat(Char a, Star(Char a))"},
    {u"a+?", "Concat(Char a, LazyStar(Char a))"},
    {u"a?", "Alternate(Empty, Char a)"},
    {u"a??", "Alternate(Char a, Empty)"},
    {u"a}?", "Concat(Char a, Alternate(Empty, Char }))"},
    {u"ab*", "Concat(Char a, Star(Char b))"},
    {u"(ab)+",
     "Concat(Concat(GroupOpen 1, Concat(Concat(Char a, Char b), GroupClose 1)), "
     "Star(Concat(GroupOpen 1, Concat(Concat(Char a, Char b), GroupClose 1))))"},
    {u"[xy]+", "Concat(CharClass [xy], Star(CharClass [xy]))"},
    // Braces.
    {u"a{3}", "Concat(Char a, Concat(Char a, Concat(Char a, Empty)))"},
    {u"a{2,4}",
     "Concat(Char a, Concat(Char a, Concat(Concat(Empty, Alternate(Empty, Char a)), Alternate(Empty, Char a))))"},
    {u"a{,2}", "Alternate(Empty, Concat(Concat(Empty, Alternate(Empty, Char a)), Alternate(Empty, Char a)))"},
    {u"a{2,}", "Concat(Char a, Concat(Char a, Star(Char a)))"},
    {u"a{0}", "Alternate(Empty, Star(Char a))"},
    {u"a{}", "Alternate(Empty, Star(Char a))"},
    {u"a{,}", "Alternate(Empty, Star(Char a))"},
    {u"a{0,}", "Alternate(Empty, Star(Char a))"},
    {u"a{1}", "Concat(Char a, Empty)"},
    {u"a{3,1}", "Concat(Char a, Concat(Char a, Concat(Char a, Empty)))"},
    {u"a{1,2}?", "Concat(Char a, Concat(Empty, Alternate(Char a, Empty)))"},
    {u"a{,1}?", "Alternate(Concat(Empty, Alternate(Char a, Empty)), Empty)"},
    {u"a{2,}?", "Concat(Char a, Concat(Char a, LazyStar(Char a)))"},
    {u"a{}?", "Alternate(LazyStar(Char a), Empty)"},
    {u"(a){2}",
     "Concat(Concat(GroupOpen 1, Concat(Char a, GroupClose 1)), "
     "Concat(Concat(GroupOpen 1, Concat(Char a, GroupClose 1)), Empty))"},
    // Quantifiers without an atom apply to an absent operand.
    {u"*a", "Concat(Star(absent), Char a)"},
    {u"a**", "Concat(Star(Char a), Star(absent))"},
    {u"+a", "Concat(Concat(absent, Star(absent)), Char a)"},
    {u"?", "Alternate(Empty, absent)"},
    {u"{2}", "Concat(absent, Concat(absent, Empty))"},
    {u"(*)", "Concat(GroupOpen 1, Concat(Star(absent), GroupClose 1))"},
    {u"a|*", "Alternate(Star(absent), Char a)"},
};

TEST(ParserTest, Trees) {
  for (const TreeCase& row : TreeCases) EXPECT_EQ(parse(row.pattern), row.tree) << "pattern " << dumpText(row.pattern.c_str());
}

struct CountCase {
  std::u16string pattern;
  int32_t groups;  // groupCount after the parse
  int32_t states;  // countStates of the tree
};

const CountCase CountCases[] = {
    {u"", 0, 0},
    {u"a", 0, 0},
    {u"ab", 0, 1},
    {u"a*", 0, 2},
    {u"a|b", 0, 0},
    {u"(a)", 1, 2},
    {u"a+", 0, 3},
    {u"(a|b)*c", 1, 5},
    {u"((a)(b))", 3, 7},
    {u"a{2,}", 0, 4},
    {u"(a){3}", 1, 9},
    {u"+", 0, 3},
    {OptionPattern, 4, 18},
    {ItemLinePattern, 7, 40},
};

TEST(ParserTest, GroupsAndStates) {
  for (const CountCase& row : CountCases) {
    PatternScanner* scanner = parsePattern(row.pattern.c_str());
    ASSERT_NE(scanner, nullptr) << dumpText(row.pattern.c_str());
    EXPECT_EQ(scanner->groupCount, row.groups) << dumpText(row.pattern.c_str());
    EXPECT_EQ(countStates(scanner->root), row.states) << dumpText(row.pattern.c_str());
    releaseParse(scanner);
  }
}

// A copy is equal to its source and shares no block with it: releasing the source leaves the copy
// whole (ASan would see a use after free).
TEST(ParserTest, CopiesShareNothing) {
  for (const char16_t* pattern : {u"(a|[b-d])*?x{1,2}", ItemLinePattern}) {
    PatternScanner* scanner = parsePattern(pattern);
    ASSERT_NE(scanner, nullptr);
    const std::string dump = dumpTree(scanner->root);
    SyntaxNode* copy = copyTree(scanner->root);
    releaseParse(scanner);
    EXPECT_EQ(dumpTree(copy), dump);
    freeTree(copy);
  }
  EXPECT_EQ(copyTree(nullptr), nullptr);
  freeTree(nullptr);
  EXPECT_EQ(countStates(nullptr), 0);
}

// A brace expansion larger than MaxExpansionNodes is refused like a block that cannot be had:
// nothing is parsed. Each pass is reckoned as a copy of the atom and three nodes around it.
TEST(ParserTest, OversizedBraceExpansionIsRefused) {
  const struct {
    std::u16string pattern;
    bool parsed;
  } rows[] = {
      {u"a{8192}", true},
      {u"a{8193}", false},
      {u"a{0,8192}", true},
      {u"a{8191,}", true},
      {u"a{8192,}", false},
      {u"{10922}", true},
      {u"{10923}", false},
      {u"x{99999999999}", false},
      {u"x{2147483647,}", false},
      {u"x{1,99999999999}?", false},
      {u"(a{100}){100}", true},
      {u"((a{100}){100}){100}", false},
  };
  static_assert(MaxExpansionNodes == 32768, "the rows above are written for this limit");
  for (const auto& row : rows) {
    const std::string dump = parse(row.pattern);
    EXPECT_EQ(dump != "null", row.parsed) << dumpText(row.pattern.c_str());
  }
}

// Every allocation of a parse may fail: the parse then gives nothing and leaves nothing behind.
TEST(ParserTest, EachAllocationFailureIsClean) {
  for (const char16_t* pattern : {OptionPattern, ItemLinePattern, u"(a|[bc])+?x{2,3}[^y]{,2}?z+"}) {
    ExpectEachAllocationFailureIsClean(
        [pattern] {
          PatternScanner* scanner = parsePattern(pattern);
          if (scanner == nullptr) return false;
          releaseParse(scanner);
          return true;
        },
        dumpText(pattern));
  }
}

// copyTree gives all or nothing, whichever of its blocks fails.
TEST(ParserTest, CopyFailureLeavesNothing) {
  PatternScanner* scanner = parsePattern(u"([a-c]|d)*e");
  ASSERT_NE(scanner, nullptr);
  ExpectEachAllocationFailureIsClean(
      [scanner] {
        SyntaxNode* copy = copyTree(scanner->root);
        freeTree(copy);
        return copy != nullptr;
      },
      "copyTree");
  releaseParse(scanner);
}

}  // namespace
