// Pattern parser and syntax tree: recursive descent from tokens to a tree in which every
// quantifier is expanded into Concat, Alternate, Star, LazyStar and Empty.
//
// A parse takes its nodes and class-text copies from a few large local-heap chunks, released
// together with the parse. compilePattern (automaton.h) runs the parse and the build.
#pragma once

#include <cstdint>

#include "pattern/tokenizer.h"

enum class NodeKind : int32_t {
  Char = 0,         // left: the code unit
  LineStart = 1,    // "^"
  LineEnd = 2,      // "$"
  CharClass = 3,    // left: the node's own class text (char16_t*), never null
  Concat = 4,       // left: matched first; right: matched second
  Alternate = 5,    // left: tried second; right: the preferred alternative, tried first
  Star = 6,         // left: the body of a greedy loop
  LazyStar = 7,     // left: the body of a lazy loop
  Empty = 8,        // matches the empty string
  GroupOpen = 9,    // left: the group number
  GroupClose = 10,  // left: the group number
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

struct ParseChunk;

// What a parse gives: the tree and the number of groups. The tree's nodes and class texts live in
// a few large local-heap chunks that the record owns with itself; releaseParse frees them all.
struct ParsedPattern {
  SyntaxNode* root;    // the tree of the whole pattern; null for an absent subtree
  int32_t groupCount;  // groups in the pattern: capture slots 1 to groupCount
  ParseChunk* chunks;  // owned; the record itself lives in the first
};

// The parse half of compilePattern: the tree of pattern and its number of groups, or null, with
// nothing left allocated, when a block could not be had or a brace expansion passed
// MaxExpansionNodes. The pattern text is read during the call only.
ParsedPattern* parsePattern(const char16_t* pattern);
// Frees the tree and the record; null is ignored.
void releaseParse(ParsedPattern* parsed);

// The intermediate automaton states the tree needs: 1 per Concat, 2 per Star and LazyStar.
int32_t countStates(const SyntaxNode* node);

// The name of a kind, as the dumps write it.
const char* nodeKindName(NodeKind kind);
