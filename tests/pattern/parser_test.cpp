// Tests of the pattern parser: pattern text to tree dump, the quantifier expansions, the tree
// operations, the brace limit and running out of memory during a parse.
#include "pattern/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/options.h"
#include "input/item_line.h"
#include "platform/local_heap.h"
#include "support/allocation_sweep.h"

namespace {

SyntaxNode* childOf(const SyntaxNode* node) { return reinterpret_cast<SyntaxNode*>(node->left); }

void appendTree(std::string& dump, const SyntaxNode* node) {
  if (node == nullptr) {
    dump += "absent";
    return;
  }
  dump += nodeKindName(node->kind);
  switch (node->kind) {
    case NodeKind::Char: {
      const char16_t unit[2] = {static_cast<char16_t>(node->left), 0};
      dump += " " + dumpText(unit);
      break;
    }
    case NodeKind::CharClass: dump += " [" + dumpText(reinterpret_cast<const char16_t*>(node->left)) + "]"; break;
    case NodeKind::GroupOpen:
    case NodeKind::GroupClose: dump += " " + std::to_string(node->left); break;
    case NodeKind::Concat:
    case NodeKind::Alternate:
      dump += "(";
      appendTree(dump, childOf(node));
      dump += ", ";
      appendTree(dump, node->right);
      dump += ")";
      break;
    case NodeKind::Star:
    case NodeKind::LazyStar:
      dump += "(";
      appendTree(dump, childOf(node));
      dump += ")";
      break;
    default: break;
  }
}

// One-line dump of a tree in the form Kind(left, right): "Concat(Char a, Star(absent))",
// "CharClass [0-9]", "GroupOpen 1"; an absent subtree is "absent".
std::string dumpTree(const SyntaxNode* node) {
  std::string dump;
  appendTree(dump, node);
  return dump;
}

// The tree of pattern as a dump, or "null" when the parse gave nothing. Checks that releasing the
// parse gives back every block.
std::string parse(const std::u16string& pattern) {
  const long outstanding = LocalHeapOutstanding();
  ParsedPattern* parsed = parsePattern(pattern.c_str());
  const std::string dump = parsed != nullptr ? dumpTree(parsed->root) : "null";
  releaseParse(parsed);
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
  for (const TreeCase& row : TreeCases)
    EXPECT_EQ(parse(row.pattern), row.tree) << "pattern " << dumpText(row.pattern.c_str());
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
    ParsedPattern* parsed = parsePattern(row.pattern.c_str());
    ASSERT_NE(parsed, nullptr) << dumpText(row.pattern.c_str());
    EXPECT_EQ(parsed->groupCount, row.groups) << dumpText(row.pattern.c_str());
    EXPECT_EQ(countStates(parsed->root), row.states) << dumpText(row.pattern.c_str());
    releaseParse(parsed);
  }
}

// Every node a quantifier expansion copies is a node of its own, and so is every class text:
// no two places in a tree share a node or a text, so the automaton's edges never share state.
void collectBlocks(const SyntaxNode* node, std::vector<const void*>* blocks) {
  if (node == nullptr) return;
  blocks->push_back(node);
  switch (node->kind) {
    case NodeKind::CharClass: blocks->push_back(reinterpret_cast<const void*>(node->left)); break;
    case NodeKind::Concat:
    case NodeKind::Alternate:
      collectBlocks(reinterpret_cast<const SyntaxNode*>(node->left), blocks);
      collectBlocks(node->right, blocks);
      break;
    case NodeKind::Star:
    case NodeKind::LazyStar: collectBlocks(reinterpret_cast<const SyntaxNode*>(node->left), blocks); break;
    default: break;
  }
}

TEST(ParserTest, CopiesShareNothing) {
  for (const char16_t* pattern : {u"(a|[b-d])*?x{1,2}", u"([a-c]|d)+e{3}", ItemLinePattern}) {
    ParsedPattern* parsed = parsePattern(pattern);
    ASSERT_NE(parsed, nullptr);
    std::vector<const void*> blocks;
    collectBlocks(parsed->root, &blocks);
    std::sort(blocks.begin(), blocks.end());
    EXPECT_EQ(std::adjacent_find(blocks.begin(), blocks.end()), blocks.end()) << dumpText(pattern);
    releaseParse(parsed);
  }
  releaseParse(nullptr);
  EXPECT_EQ(countStates(nullptr), 0);
}

// A brace expansion larger than MaxExpansionNodes is refused like a block that cannot be had:
// nothing is parsed. Each pass is reckoned as a copy of the atom and three nodes around it.
TEST(ParserTest, OversizedBraceExpansionIsRefused) {
  const struct {
    std::u16string pattern;
    bool parsed;
  } rows[] = {
      {u"a{8192}", true},         {u"a{8193}", false},
      {u"a{0,8192}", true},       {u"a{8191,}", true},
      {u"a{8192,}", false},       {u"{10922}", true},
      {u"{10923}", false},        {u"x{99999999999}", false},
      {u"x{2147483647,}", false}, {u"x{1,99999999999}?", false},
      {u"(a{100}){100}", true},   {u"((a{100}){100}){100}", false},
  };
  static_assert(MaxExpansionNodes == 32768, "the rows above are written for this limit");
  for (const auto& row : rows) {
    const std::string dump = parse(row.pattern);
    EXPECT_EQ(dump != "null", row.parsed) << dumpText(row.pattern.c_str());
  }
}

// Every allocation of a parse may fail: the parse then gives nothing and leaves nothing behind.
// The last pattern's copies fill several chunks, so a chunk taken in the middle of an expansion
// fails too.
TEST(ParserTest, EachAllocationFailureIsClean) {
  for (const char16_t* pattern :
       {OptionPattern, ItemLinePattern, u"(a|[bc])+?x{2,3}[^y]{,2}?z+", u"([a-c]|d)+e{2}([a-c]|\\d){300}f"}) {
    SweepAllocationFailures(
        dumpText(pattern),
        [pattern] {
          ParsedPattern* parsed = parsePattern(pattern);
          if (parsed == nullptr) return 0;
          releaseParse(parsed);
          return 1;
        },
        ExpectGivesUp, SweptAllocators::LocalHeap);
  }
}

// A parse takes its nodes from a few chunks that double in size: the system's patterns take one
// block, an expansion of thousands of nodes a handful.
TEST(ParserTest, FewBlocks) {
  const struct {
    const char16_t* pattern;
    long blocks;
  } rows[] = {{OptionPattern, 1}, {ItemLinePattern, 1}, {u"([a-c]|d){2000}", 7}};
  for (const auto& row : rows) {
    const long before = LocalHeapAllocations();
    ParsedPattern* parsed = parsePattern(row.pattern);
    EXPECT_EQ(LocalHeapAllocations() - before, row.blocks) << dumpText(row.pattern);
    releaseParse(parsed);
  }
}

}  // namespace
