// Pattern parser and syntax tree: recursive descent from tokens to a tree in which every
// quantifier is expanded into Concat, Alternate, Star, LazyStar and Empty.
//
// Every node and every class-text copy is a separate block of the local heap; a node owns its
// children and its class text. compilePattern (automaton.h) runs the parse and the build.
#pragma once

#include <cstdint>
#include <string>

#include "pattern/tokenizer.h"

enum class NodeKind : int32_t {
  Char = 0,        // left: the code unit
  LineStart = 1,   // "^"
  LineEnd = 2,     // "$"
  CharClass = 3,   // left: the node's own class text (char16_t*), never null
  Concat = 4,      // left: matched first; right: matched second
  Alternate = 5,   // left: tried second; right: the preferred alternative, tried first
  Star = 6,        // left: the body of a greedy loop
  LazyStar = 7,    // left: the body of a lazy loop
  Empty = 8,       // matches the empty string
  GroupOpen = 9,   // left: the group number
  GroupClose = 10, // left: the group number
};

struct SyntaxNode {
  NodeKind kind;
  uintptr_t left;     // first child (SyntaxNode*) or the payload of the kind, see NodeKind
  SyntaxNode* right;  // second child, or null
};

// The most nodes one brace expansion may make. Every pass of the atom is a copy of its own, so
// a{n} grows with n and braces inside braces multiply; a larger expansion is refused like a block
// that cannot be had (compilePattern gives null), so that a bound such as {99999} neither takes
// unbounded time and memory nor builds a chain deep enough for the recursive walks over the tree
// and the automaton to exhaust the stack. Far beyond what the system's patterns need.
constexpr int64_t MaxExpansionNodes = 1 << 15;

// A node with its three fields set, or null when no block is left.
SyntaxNode* newNode(NodeKind kind, uintptr_t left, SyntaxNode* right);
// A tree equal to node that shares nothing with it; group markers keep their number. Null for
// null, and null (with nothing left allocated) when a block cannot be had.
SyntaxNode* copyTree(const SyntaxNode* node);
// Releases node, its subtrees and its class text; null does nothing.
void freeTree(SyntaxNode* node);
// The intermediate automaton states the tree needs: 1 per Concat, 2 per Star and LazyStar.
int32_t countStates(const SyntaxNode* node);
// A local-heap copy of a class text, or null when no block is left.
char16_t* copyClassText(const char16_t* text);

// Each parse step starts on its first token and returns on the first token it did not consume.
// Null is an absent subtree (a quantifier without an atom). A block that cannot be had sets the
// scanner's outOfMemory; the step still returns a well-formed (incomplete) tree and leaks nothing.
SyntaxNode* parseAtom(PatternScanner* scanner);
SyntaxNode* parseRepeat(PatternScanner* scanner);
SyntaxNode* parseSequence(PatternScanner* scanner);
SyntaxNode* parseAlternation(PatternScanner* scanner);

// The parse half of compilePattern: a new scanner whose root holds the tree of pattern and whose
// groupCount holds its number of groups, or null, with nothing left allocated, when a block could
// not be had. The pattern text is read during the call only. Release with releaseParse.
PatternScanner* parsePattern(const char16_t* pattern);
// Releases the tree in root and the scanner.
void releaseParse(PatternScanner* scanner);

// The name of a kind, as the dumps write it.
const char* nodeKindName(NodeKind kind);

// One-line dump of a tree in the form Kind(left, right), for tests and the probe:
// "Concat(Char a, Star(absent))", "CharClass [0-9]", "GroupOpen 1"; an absent subtree is "absent".
std::string dumpTree(const SyntaxNode* node);
