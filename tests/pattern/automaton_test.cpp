// Tests of automaton construction: pattern text to automaton dump with its state count, capture
// slots and anchor flags, and running out of memory anywhere in a compilation.
#include "pattern/automaton.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/options.h"
#include "input/item_line.h"
#include "platform/local_heap.h"
#include "support/allocation_sweep.h"

namespace {

struct AutomatonCase {
  std::u16string pattern;
  int32_t states;      // stateCount
  int32_t slots;       // slotCount
  uint32_t lineStart;  // lineStartFlag
  uint32_t lineEnd;    // lineEndFlag
  std::string edges;   // dumpAutomaton
};

const AutomatonCase AutomatonCases[] = {
    {u"", 2, 1, 0, 0, "0: eps->1."},
    {u"a", 2, 1, 0, 0, "0: 'a'->1."},
    {u"ab", 3, 1, 0, 0, "0: 'a'->2. 2: 'b'->1."},
    // Loops: greedy and lazy differ only in the order of the two edges out of the loop state.
    {u"a*", 4, 1, 0, 0, "0: eps->2. 2: 'a'->3, eps->1. 3: eps->2."},
    {u"a*?", 4, 1, 0, 0, "0: eps->2. 2: eps->1, 'a'->3. 3: eps->2."},
    {u"a+", 5, 1, 0, 0, "0: 'a'->2. 2: eps->3. 3: 'a'->4, eps->1. 4: eps->3."},
    {u"a+?", 5, 1, 0, 0, "0: 'a'->2. 2: eps->3. 3: eps->1, 'a'->4. 4: eps->3."},
    // Choices: the alternative written first, and the greedy way of "?", head the list.
    {u"a|b|c", 2, 1, 0, 0, "0: 'a'->1, 'b'->1, 'c'->1."},
    {u"a?", 2, 1, 0, 0, "0: 'a'->1, eps->1."},
    {u"a??", 2, 1, 0, 0, "0: eps->1, 'a'->1."},
    {u"a{1,2}?", 4, 1, 0, 0, "0: 'a'->2. 2: eps->3. 3: eps->1, 'a'->1."},
    {u"a{2}", 4, 1, 0, 0, "0: 'a'->2. 2: 'a'->3. 3: eps->1."},
    // Groups.
    {u"(a)", 4, 2, 0, 0, "0: eps GroupOpen 1 ->2. 2: 'a'->3. 3: eps GroupClose 1 ->1."},
    {u"(a|b)*c", 7, 2, 0, 0,
     "0: eps->3. 2: 'c'->1. 3: eps GroupOpen 1 ->5, eps->2. 4: eps->3. 5: 'a'->6, 'b'->6. "
     "6: eps GroupClose 1 ->4."},
    {u"((a)(b))", 9, 4, 0, 0,
     "0: eps GroupOpen 1 ->2. 2: eps GroupOpen 2 ->5. 3: eps GroupClose 1 ->1. 4: eps GroupOpen 3 ->7. "
     "5: 'a'->6. 6: eps GroupClose 2 ->4. 7: 'b'->8. 8: eps GroupClose 3 ->3."},
    // Classes.
    {u"[0-9]x", 3, 1, 0, 0, "0: [0-9]->2. 2: 'x'->1."},
    {u"\\s\u3000", 3, 1, 0, 0, "0: [\\u0009\\u000D\\u000A ]->2. 2: '\\u3000'->1."},
    {u"\\x00", 2, 1, 0, 0, "0: []->1."},
    // Anchors: flags only out of the start state or into the accept state; elsewhere no edge.
    {u"^a", 3, 1, 1, 0, "0: eps LineStart ->2. 2: 'a'->1."},
    {u"a^b", 4, 1, 0, 0, "0: 'a'->3. 2: 'b'->1."},
    {u"(^a)", 5, 2, 0, 0, "0: eps GroupOpen 1 ->2. 3: eps GroupClose 1 ->1. 4: 'a'->3."},
    {u"x$", 3, 1, 0, 1, "0: 'x'->2. 2: eps LineEnd ->1."},
    {u"(x$)", 5, 2, 0, 0, "0: eps GroupOpen 1 ->2. 2: 'x'->4. 3: eps GroupClose 1 ->1."},
    {u"a|^b", 3, 1, 1, 0, "0: 'a'->1, eps LineStart ->2. 2: 'b'->1."},
    {u"^$", 3, 1, 1, 1, "0: eps LineStart ->2. 2: eps LineEnd ->1."},
    // Absent operands: a loop over nothing still makes its three edges; +a leaves state 0 bare.
    {u"*a", 5, 1, 0, 0, "0: eps->3. 2: 'a'->1. 3: eps->2. 4: eps->3."},
    {u"+a", 6, 1, 0, 0, "2: 'a'->1. 3: eps->4. 4: eps->2. 5: eps->4."},
    // The option pattern: the optional part (group 3) tries its group before the empty way.
    {OptionPattern, 20, 5, 1, 0,
     "0: eps LineStart ->3. 2: eps GroupOpen 1 ->6. 3: eps->4. 4: [\\u0009\\u000D\\u000A ]->5, eps->2. "
     "5: eps->4. 6: '/'->9. 7: eps GroupClose 1 ->1. 8: eps GroupOpen 3 ->12, eps->7. "
     "9: eps GroupOpen 2 ->10. 10: [0-9a-zA-Z_]->11. 11: eps GroupClose 2 ->8. 12: ':'->14. "
     "13: eps GroupClose 3 ->7. 14: eps GroupOpen 4 ->15. 15: [^\\u0009\\u000D\\u000A ]->17. "
     "16: eps GroupClose 4 ->13. 17: eps->18. 18: [^\\u0009\\u000D\\u000A ]->19, eps->16. 19: eps->18."},
};

// The values an edge's epsilon field carries: -1 for an edge that moves without consuming, 0 for
// one that consumes a character.
static_assert(EpsilonEdge == -1 && ConsumingEdge == 0, "the encoding of Transition::epsilon");

// Every consuming edge is a Char or a CharClass with its text; every other edge moves without
// consuming and leads to a state in range.
void expectWellFormed(const Automaton* automaton, const std::string& label) {
  for (int32_t state = 0; state < automaton->stateCount; ++state) {
    for (const Transition* edge = automaton->transitions[state]; edge != nullptr; edge = edge->next) {
      const bool consuming = edge->kind == NodeKind::Char || edge->kind == NodeKind::CharClass;
      EXPECT_EQ(edge->epsilon, consuming ? ConsumingEdge : EpsilonEdge) << label << " state " << state;
      EXPECT_TRUE(edge->kind != NodeKind::CharClass || edge->payload != 0) << label << " state " << state;
      EXPECT_TRUE(edge->target >= 0 && edge->target < automaton->stateCount) << label << " state " << state;
    }
  }
  EXPECT_EQ(automaton->transitions[automaton->acceptState], nullptr) << label << ": the accept state has edges";
}

TEST(AutomatonTest, Automata) {
  for (const AutomatonCase& row : AutomatonCases) {
    const std::string label = "pattern " + dumpText(row.pattern.c_str());
    const long outstanding = LocalHeapOutstanding();
    Automaton* automaton = compilePattern(row.pattern.c_str());
    ASSERT_NE(automaton, nullptr) << label;
    EXPECT_EQ(dumpAutomaton(automaton), row.edges) << label;
    EXPECT_EQ(automaton->startState, 0) << label;
    EXPECT_EQ(automaton->acceptState, 1) << label;
    EXPECT_EQ(automaton->stateCount, row.states) << label;
    EXPECT_EQ(automaton->slotCount, row.slots) << label;
    EXPECT_EQ(automaton->lineStartFlag, row.lineStart) << label;
    EXPECT_EQ(automaton->lineEndFlag, row.lineEnd) << label;
    expectWellFormed(automaton, label);
    freeAutomaton(automaton);
    EXPECT_EQ(LocalHeapOutstanding(), outstanding) << label << ": leak";
  }
}

// The state array is sized by the tree before the build, and the build uses every state of it.
TEST(AutomatonTest, StatesFillTheArrayExactly) {
  for (const char16_t* pattern : {u"(a|b)*c", u"a{2,4}?(b+|c*?)+", ItemLinePattern}) {
    ParsedPattern* parsed = parsePattern(pattern);
    ASSERT_NE(parsed, nullptr);
    const int32_t reserved = countStates(parsed->root) + 2;
    releaseParse(parsed);
    Automaton* automaton = compilePattern(pattern);
    ASSERT_NE(automaton, nullptr);
    EXPECT_EQ(automaton->stateCount, reserved) << dumpText(pattern);
    freeAutomaton(automaton);
  }
}

TEST(AutomatonTest, ItemLinePattern) {
  Automaton* automaton = compilePattern(ItemLinePattern);
  ASSERT_NE(automaton, nullptr);
  EXPECT_EQ(automaton->stateCount, 42);
  EXPECT_EQ(automaton->slotCount, 8);
  EXPECT_EQ(automaton->lineStartFlag, 1u);
  EXPECT_EQ(automaton->lineEndFlag, 1u);
  expectWellFormed(automaton, "item line pattern");
  freeAutomaton(automaton);
}

// Whichever block of a compilation cannot be had (a chunk of the parse, the automaton's block),
// compilePattern gives null and leaves nothing behind: an automaton with a piece missing could
// accept a line with the wrong reading. A compilation of these patterns takes two blocks: the
// parse's one chunk and the automaton.
TEST(AutomatonTest, EachAllocationFailureIsClean) {
  for (const char16_t* pattern : {OptionPattern, ItemLinePattern, u"(a|[bc])+?x{2,3}\\d*"}) {
    const SweptCounts swept = SweepAllocationFailures(
        dumpText(pattern),
        [pattern] {
          Automaton* automaton = compilePattern(pattern);
          freeAutomaton(automaton);
          return automaton != nullptr ? 1 : 0;
        },
        ExpectGivesUp, SweptAllocators::LocalHeap);
    EXPECT_EQ(swept.localHeap, 2) << dumpText(pattern);
  }
}

TEST(AutomatonTest, RefusedBraceExpansionGivesNoAutomaton) {
  const long outstanding = LocalHeapOutstanding();
  EXPECT_EQ(compilePattern(u"a{99999}"), nullptr);
  EXPECT_EQ(LocalHeapOutstanding(), outstanding);
}

TEST(AutomatonTest, FreeIgnoresNull) {
  freeAutomaton(nullptr);
  EXPECT_EQ(dumpAutomaton(nullptr), "null");
}

}  // namespace
