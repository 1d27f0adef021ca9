// Automaton construction: numbered states with prioritised edge lists, built from a syntax tree.
//
// compilePattern is the engine's one entry from pattern text to automaton. Edges are linked at
// the head of their state's list, so the edge made last is tried first; that order carries the
// greedy, lazy and alternative preferences. The anchors become the two flags.
#pragma once

#include <cstdint>
#include <string>

#include "pattern/char_class.h"
#include "pattern/parser.h"

// The values of Transition::epsilon.
constexpr int32_t EpsilonEdge = -1;   // the edge moves without consuming a character
constexpr int32_t ConsumingEdge = 0;  // the edge consumes exactly one character

struct Transition {
  NodeKind kind;      // kind of the node that made the edge
  uintptr_t payload;  // Char: the code unit; CharClass: own class text (char16_t*);
                      // GroupOpen, GroupClose: the group number; otherwise 0
  int32_t epsilon;    // EpsilonEdge or ConsumingEdge
  int32_t target;     // state the edge leads to
  Transition* next;   // next edge leaving the same state, or null
};

struct Automaton {
  Transition** transitions;    // one list head per state
  int32_t startState;          // always 0
  int32_t acceptState;         // always 1
  int32_t stateCount;          // next free state; after construction, the states in use
  int32_t slotCount;           // capture slots: groups + 1
  uint32_t lineStartFlag;      // 1: a LineStart was built out of the start state
  uint32_t lineEndFlag;        // 1: a LineEnd was built into the accept state
  const uint8_t* stateShapes;  // per state, a StateShape: what the matcher may take in one go
};

// What the matcher may do at a state without walking it edge by edge.
enum StateShape : uint8_t {
  OrdinaryState = 0,
  // A greedy loop over one consuming edge: the state's edges are a consuming edge to a state
  // whose only edge is an epsilon edge back, then the exit. The walk takes a run of characters
  // through it at once.
  GreedyRunState = 1,
};

// The compiled pattern, owned by the caller (freeAutomaton), or null when a block of the parse
// or the build could not be had: an automaton with a piece missing is never handed out. The
// record, the state array, the edges and the class texts (each with its compiled form in front,
// char_class.h) are one local-heap block.
Automaton* compilePattern(const char16_t* pattern);
// Frees the automaton; null is ignored.
void freeAutomaton(Automaton* automaton);

// One-line dump in the notation "0: eps->2. 2: 'a'->3, eps->1. 3: eps->2.", for tests and the
// probe.
std::string dumpAutomaton(const Automaton* automaton);
