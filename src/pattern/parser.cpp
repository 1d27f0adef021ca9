// Parses by recursive descent (alternation, sequence, repeat, atom), expanding "+", "?" and braces
// into copies of their atom, and cuts every node and class text from the parse's chunks.
//
// The preferred alternative is always the right child of an Alternate, which the automaton tries
// first. A chunk that cannot be had marks the scanner; the parse runs on to its end and
// parsePattern discards everything.
#include "pattern/parser.h"

#include <algorithm>
#include <cassert>
#include <iterator>

#include "pattern/block_layout.h"
#include "platform/local_heap.h"
#include "platform/wide_string.h"

// A chunk of the parse: nodes and class texts are cut from it front to back.
struct ParseChunk {
  ParseChunk* next;  // the chunk taken before this one, or null
  size_t size;       // bytes after the header
  size_t used;
};

namespace {

constexpr const char* NodeKindNames[] = {
    "Char", "LineStart", "LineEnd", "CharClass", "Concat",     "Alternate",
    "Star", "LazyStar",  "Empty",   "GroupOpen", "GroupClose",
};
static_assert(std::size(NodeKindNames) == static_cast<size_t>(NodeKind::GroupClose) + 1, "one name per NodeKind");

// The first chunk holds the system's patterns whole; later ones double, so a large brace
// expansion takes a few blocks, not thousands.
constexpr size_t FirstChunkBytes = 4096;

SyntaxNode* childOf(const SyntaxNode* node) { return reinterpret_cast<SyntaxNode*>(node->left); }
const char16_t* classTextOf(const SyntaxNode* node) { return reinterpret_cast<const char16_t*>(node->left); }
uintptr_t slotOf(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

bool hasTwoChildren(NodeKind kind) { return kind == NodeKind::Concat || kind == NodeKind::Alternate; }
bool isLoop(NodeKind kind) { return kind == NodeKind::Star || kind == NodeKind::LazyStar; }

// The state of one parse: the tokenizer's scanner and the chunks the tree is cut from.
struct Parser {
  PatternScanner scanner;
  ParseChunk* chunks;  // the newest first
};

// bytes (rounded up to 8) from the newest chunk, taking a new one when it is full; null, with
// the scanner marked, when no block is left.
void* take(Parser* parser, size_t bytes) {
  bytes = roundUp8(bytes);
  ParseChunk* chunk = parser->chunks;
  if (chunk == nullptr || chunk->size - chunk->used < bytes) {
    size_t size = chunk == nullptr ? FirstChunkBytes : 2 * chunk->size;
    if (size < bytes) size = bytes;
    auto* fresh = static_cast<ParseChunk*>(LocalAlloc(LMEM_FIXED, sizeof(ParseChunk) + size));
    if (fresh == nullptr) {
      parser->scanner.outOfMemory = 1;
      return nullptr;
    }
    *fresh = ParseChunk{chunk, size, 0};
    parser->chunks = chunk = fresh;
  }
  void* place = reinterpret_cast<char*>(chunk + 1) + chunk->used;
  chunk->used += bytes;
  return place;
}

void freeChunks(ParseChunk* chunk) {
  while (chunk != nullptr) {
    ParseChunk* next = chunk->next;
    LocalFree(chunk);
    chunk = next;
  }
}

SyntaxNode* newNode(Parser* parser, NodeKind kind, uintptr_t left, SyntaxNode* right) {
  auto* node = static_cast<SyntaxNode*>(take(parser, sizeof(SyntaxNode)));
  if (node != nullptr) *node = SyntaxNode{kind, left, right};
  return node;
}

char16_t* copyClassText(Parser* parser, const char16_t* text) {
  auto* copy = static_cast<char16_t*>(take(parser, (wcslen16(text) + 1) * sizeof(char16_t)));
  if (copy != nullptr) wcscpy16(copy, text);
  return copy;
}

// A node over children that the caller hands over; null when no block is left (the scanner is
// then marked and the parse comes to nothing).
SyntaxNode* join(Parser* parser, NodeKind kind, SyntaxNode* left, SyntaxNode* right) {
  return newNode(parser, kind, slotOf(left), right);
}

// A node without children: Char, anchors, Empty and group markers.
SyntaxNode* leaf(Parser* parser, NodeKind kind, uintptr_t payload = 0) {
  return newNode(parser, kind, payload, nullptr);
}

// A tree equal to node that shares nothing with it; group markers keep their number, so every
// pass of a repeated group captures into the group's own slot. Recursion depth is the depth of
// the tree.
SyntaxNode* copyTree(Parser* parser, const SyntaxNode* node) {
  if (node == nullptr) return nullptr;
  SyntaxNode* copy = newNode(parser, node->kind, 0, nullptr);
  if (copy == nullptr) return nullptr;
  if (node->kind == NodeKind::CharClass) {
    copy->left = slotOf(copyClassText(parser, classTextOf(node)));
  } else if (hasTwoChildren(node->kind) || isLoop(node->kind)) {
    copy->left = slotOf(copyTree(parser, childOf(node)));
    copy->right = copyTree(parser, node->right);
  } else {
    copy->left = node->left;  // Char: the unit; group markers: the number; otherwise 0
  }
  return copy;
}

SyntaxNode* classNode(Parser* parser) {
  char16_t* text = copyClassText(parser, parser->scanner.classText);
  return text != nullptr ? leaf(parser, NodeKind::CharClass, slotOf(text)) : nullptr;
}

int64_t countNodes(const SyntaxNode* node) {
  if (node == nullptr) return 0;
  if (hasTwoChildren(node->kind)) return 1 + countNodes(childOf(node)) + countNodes(node->right);
  if (isLoop(node->kind)) return 1 + countNodes(childOf(node));
  return 1;
}

// Whether the brace expansion of atom with these bounds stays within MaxExpansionNodes. Each pass
// costs a copy of the atom and at most three nodes around it (Concat, Alternate, Empty).
bool expansionFits(const SyntaxNode* atom, int32_t lo, int32_t hi) {
  const int64_t passes = hi == 0 ? int64_t{lo} + 1 : std::max(lo, hi);
  return passes * (countNodes(atom) + 3) <= MaxExpansionNodes;
}

// atom{lo,hi}, hi 0 meaning no upper bound: lo required copies in front of either a loop over one
// more copy (no upper bound) or a chain of hi - lo copies, each optional by itself; with lo 0 the
// whole is optional once more. Only copies are linked in; the atom itself is left unused in its
// chunk.
SyntaxNode* expandBraces(Parser* parser, SyntaxNode* atom, bool lazy) {
  const int32_t lo = parser->scanner.repeatMin;
  const int32_t hi = parser->scanner.repeatMax;
  if (!expansionFits(atom, lo, hi)) {
    parser->scanner.outOfMemory = 1;
    return nullptr;
  }
  SyntaxNode* acc = nullptr;
  if (hi == 0) {
    acc = join(parser, lazy ? NodeKind::LazyStar : NodeKind::Star, copyTree(parser, atom), nullptr);
  } else {
    acc = leaf(parser, NodeKind::Empty);
  }
  for (int32_t k = hi; k > lo; --k) {
    SyntaxNode* copy = copyTree(parser, atom);
    SyntaxNode* empty = leaf(parser, NodeKind::Empty);
    SyntaxNode* optional =
        lazy ? join(parser, NodeKind::Alternate, copy, empty) : join(parser, NodeKind::Alternate, empty, copy);
    acc = join(parser, NodeKind::Concat, acc, optional);
  }
  for (int32_t k = lo; k > 0; --k) acc = join(parser, NodeKind::Concat, copyTree(parser, atom), acc);
  if (lo == 0) {
    SyntaxNode* empty = leaf(parser, NodeKind::Empty);
    acc = lazy ? join(parser, NodeKind::Alternate, acc, empty) : join(parser, NodeKind::Alternate, empty, acc);
  }
  return acc;
}

bool endsSequence(TokenKind token) {
  return token == TokenKind::CloseParen || token == TokenKind::Bar || token == TokenKind::End;
}

}  // namespace

int32_t countStates(const SyntaxNode* node) {
  if (node == nullptr) return 0;
  switch (node->kind) {
    case NodeKind::Concat: return countStates(childOf(node)) + countStates(node->right) + 1;
    case NodeKind::Alternate: return countStates(childOf(node)) + countStates(node->right);
    case NodeKind::Star:
    case NodeKind::LazyStar: return countStates(childOf(node)) + 2;
    default: return 0;
  }
}

namespace {

SyntaxNode* parseAlternation(Parser* parser);

SyntaxNode* parseAtom(Parser* parser) {
  PatternScanner* scanner = &parser->scanner;
  SyntaxNode* atom = nullptr;
  switch (scanner->token) {
    case TokenKind::Literal: atom = leaf(parser, NodeKind::Char, scanner->tokenChar[0]); break;
    case TokenKind::Backslash:
      // Only a backslash as the last unit of the pattern is left as this token: it stands for
      // itself, and the End after it ends the parse.
      atom = leaf(parser, NodeKind::Char, g_tokenTable[static_cast<int>(TokenKind::Backslash)][0]);
      break;
    case TokenKind::OpenParen: {
      const int32_t group = ++scanner->groupCount;
      SyntaxNode* open = leaf(parser, NodeKind::GroupOpen, static_cast<uintptr_t>(group));
      SyntaxNode* close = leaf(parser, NodeKind::GroupClose, static_cast<uintptr_t>(group));
      nextToken(scanner);
      SyntaxNode* inner = parseAlternation(parser);
      // The token consumed below is the ")" that closes the group, or End for a group never closed.
      atom = join(parser, NodeKind::Concat, open, join(parser, NodeKind::Concat, inner, close));
      break;
    }
    case TokenKind::Class: atom = classNode(parser); break;
    case TokenKind::Caret: atom = leaf(parser, NodeKind::LineStart); break;
    case TokenKind::Dollar: atom = leaf(parser, NodeKind::LineEnd); break;
    default: return nullptr;  // no atom here; the token is left for the caller
  }
  nextToken(scanner);
  return atom;
}

SyntaxNode* parseRepeat(Parser* parser) {
  PatternScanner* scanner = &parser->scanner;
  SyntaxNode* atom = parseAtom(parser);
  SyntaxNode* repeat = nullptr;
  switch (scanner->token) {
    case TokenKind::RepeatStar: repeat = join(parser, NodeKind::Star, atom, nullptr); break;
    case TokenKind::RepeatStarLazy: repeat = join(parser, NodeKind::LazyStar, atom, nullptr); break;
    case TokenKind::RepeatPlus:
      repeat = join(parser, NodeKind::Concat, atom, join(parser, NodeKind::Star, copyTree(parser, atom), nullptr));
      break;
    case TokenKind::RepeatPlusLazy:
      repeat = join(parser, NodeKind::Concat, atom, join(parser, NodeKind::LazyStar, copyTree(parser, atom), nullptr));
      break;
    case TokenKind::RepeatOptional:
      repeat = join(parser, NodeKind::Alternate, leaf(parser, NodeKind::Empty), atom);
      break;
    case TokenKind::RepeatOptionalLazy:
      repeat = join(parser, NodeKind::Alternate, atom, leaf(parser, NodeKind::Empty));
      break;
    case TokenKind::RepeatBraces:
    case TokenKind::RepeatBracesLazy:
      repeat = expandBraces(parser, atom, scanner->token == TokenKind::RepeatBracesLazy);
      break;
    default: return atom;  // no quantifier; the token is left for the caller
  }
  nextToken(scanner);
  return repeat;
}

SyntaxNode* parseSequence(Parser* parser) {
  if (endsSequence(parser->scanner.token)) return leaf(parser, NodeKind::Empty);
  SyntaxNode* sequence = parseRepeat(parser);
  while (!endsSequence(parser->scanner.token)) {
    SyntaxNode* next = parseRepeat(parser);
    sequence = join(parser, NodeKind::Concat, sequence, next);
  }
  return sequence;
}

// The alternative written first ends up innermost and on the right, where it is tried first.
SyntaxNode* parseAlternation(Parser* parser) {
  SyntaxNode* alternation = parseSequence(parser);
  while (parser->scanner.token == TokenKind::Bar) {
    nextToken(&parser->scanner);
    SyntaxNode* next = parseSequence(parser);
    alternation = join(parser, NodeKind::Alternate, next, alternation);
  }
  return alternation;
}

}  // namespace

// The top-level alternation ends at End or at a ")" that closes no group; that ")" and the rest
// of the pattern are ignored. The scanner is a local of the parse; the record is cut from the
// first chunk, so a parse of the system's patterns takes one block.
ParsedPattern* parsePattern(const char16_t* pattern) {
  assert(pattern != nullptr);
  Parser parser{};
  parser.scanner.cursor = pattern;
  auto* parsed = static_cast<ParsedPattern*>(take(&parser, sizeof(ParsedPattern)));
  if (parsed != nullptr) {
    nextToken(&parser.scanner);
    parsed->root = parseAlternation(&parser);
    parsed->groupCount = parser.scanner.groupCount;
  }
  // A tree with a piece missing would match less than the pattern says, and could accept a text
  // with the wrong reading; so a parse that lost a block yields nothing at all.
  if (parser.scanner.outOfMemory != 0) {
    freeChunks(parser.chunks);
    return nullptr;
  }
  parsed->chunks = parser.chunks;
  return parsed;
}

void releaseParse(ParsedPattern* parsed) {
  if (parsed != nullptr) freeChunks(parsed->chunks);
}

const char* nodeKindName(NodeKind kind) {
  const auto index = static_cast<size_t>(kind);
  return index < std::size(NodeKindNames) ? NodeKindNames[index] : "?";
}
