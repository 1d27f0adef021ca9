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
  CharClass = 3,   // left: the node's own class text (char16_t*), or 0 when no block was left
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

SyntaxNode* newNode(NodeKind kind, uintptr_t left, SyntaxNode* right);
SyntaxNode* copyTree(const SyntaxNode* node);
void freeTree(SyntaxNode* node);
int32_t countStates(const SyntaxNode* node);

SyntaxNode* parseAtom(PatternScanner* scanner);
SyntaxNode* parseRepeat(PatternScanner* scanner);
SyntaxNode* parseSequence(PatternScanner* scanner);
SyntaxNode* parseAlternation(PatternScanner* scanner);

// One-line dump of a tree in the form Kind(left, right), for tests and the probe.
std::string dumpTree(const SyntaxNode* node);
