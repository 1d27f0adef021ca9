// Pattern parser: tokens to a syntax tree by recursive descent, and the operations on trees.
//
// In: a PatternScanner on its first token. Out: a tree of Char, CharClass, anchors, group markers,
// Concat, Alternate, Star, LazyStar and Empty; "+", "?" and braces are expanded here. Every node
// and class text is a local-heap block owned by its parent. The preferred alternative is always
// the right child of an Alternate, which the automaton tries first. A block that cannot be had
// marks the scanner; the parse runs on to its end and parsePattern discards everything.
#include "pattern/parser.h"

#include <algorithm>
#include <iterator>

#include "platform/local_heap.h"
#include "platform/wide_string.h"

namespace {

constexpr const char* NodeKindNames[] = {
    "Char", "LineStart", "LineEnd", "CharClass", "Concat", "Alternate",
    "Star", "LazyStar",  "Empty",   "GroupOpen", "GroupClose",
};
static_assert(std::size(NodeKindNames) == static_cast<size_t>(NodeKind::GroupClose) + 1, "one name per NodeKind");

SyntaxNode* childOf(const SyntaxNode* node) { return reinterpret_cast<SyntaxNode*>(node->left); }
const char16_t* classTextOf(const SyntaxNode* node) { return reinterpret_cast<const char16_t*>(node->left); }
uintptr_t slotOf(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

bool hasTwoChildren(NodeKind kind) { return kind == NodeKind::Concat || kind == NodeKind::Alternate; }
bool isLoop(NodeKind kind) { return kind == NodeKind::Star || kind == NodeKind::LazyStar; }

// A node over children that the caller hands over. When no block is left the children are
// released and the scanner marked, so nothing is lost and the parse can run on to its end.
SyntaxNode* join(PatternScanner* scanner, NodeKind kind, SyntaxNode* left, SyntaxNode* right) {
  SyntaxNode* node = newNode(kind, slotOf(left), right);
  if (node == nullptr) {
    scanner->outOfMemory = 1;
    freeTree(right);
    freeTree(left);
  }
  return node;
}

// A node without children: Char, anchors, Empty and group markers.
SyntaxNode* leaf(PatternScanner* scanner, NodeKind kind, uintptr_t payload = 0) {
  SyntaxNode* node = newNode(kind, payload, nullptr);
  if (node == nullptr) scanner->outOfMemory = 1;
  return node;
}

SyntaxNode* copyOf(PatternScanner* scanner, const SyntaxNode* atom) {
  SyntaxNode* copy = copyTree(atom);
  if (atom != nullptr && copy == nullptr) scanner->outOfMemory = 1;
  return copy;
}

SyntaxNode* classNode(PatternScanner* scanner) {
  char16_t* text = copyClassText(scanner->classText);
  if (text == nullptr) {
    scanner->outOfMemory = 1;
    return nullptr;
  }
  SyntaxNode* node = leaf(scanner, NodeKind::CharClass, slotOf(text));
  if (node == nullptr) LocalFree(text);
  return node;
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
// whole is optional once more. Only copies are linked in; the atom itself is released.
SyntaxNode* expandBraces(PatternScanner* scanner, SyntaxNode* atom, bool lazy) {
  const int32_t lo = scanner->repeatMin;
  const int32_t hi = scanner->repeatMax;
  if (!expansionFits(atom, lo, hi)) {
    scanner->outOfMemory = 1;
    freeTree(atom);
    return nullptr;
  }
  SyntaxNode* acc = nullptr;
  if (hi == 0) {
    acc = join(scanner, lazy ? NodeKind::LazyStar : NodeKind::Star, copyOf(scanner, atom), nullptr);
  } else {
    acc = leaf(scanner, NodeKind::Empty);
  }
  for (int32_t k = hi; k > lo; --k) {
    SyntaxNode* copy = copyOf(scanner, atom);
    SyntaxNode* empty = leaf(scanner, NodeKind::Empty);
    SyntaxNode* optional = lazy ? join(scanner, NodeKind::Alternate, copy, empty)
                                : join(scanner, NodeKind::Alternate, empty, copy);
    acc = join(scanner, NodeKind::Concat, acc, optional);
  }
  for (int32_t k = lo; k > 0; --k) acc = join(scanner, NodeKind::Concat, copyOf(scanner, atom), acc);
  if (lo == 0) {
    SyntaxNode* empty = leaf(scanner, NodeKind::Empty);
    acc = lazy ? join(scanner, NodeKind::Alternate, acc, empty) : join(scanner, NodeKind::Alternate, empty, acc);
  }
  freeTree(atom);
  return acc;
}

bool endsSequence(TokenKind token) {
  return token == TokenKind::CloseParen || token == TokenKind::Bar || token == TokenKind::End;
}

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
    case NodeKind::CharClass:
      dump += " [" + dumpText(classTextOf(node)) + "]";
      break;
    case NodeKind::GroupOpen:
    case NodeKind::GroupClose:
      dump += " " + std::to_string(node->left);
      break;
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
    default:
      break;
  }
}

}  // namespace

SyntaxNode* newNode(NodeKind kind, uintptr_t left, SyntaxNode* right) {
  auto* node = static_cast<SyntaxNode*>(LocalAlloc(LPTR, sizeof(SyntaxNode)));
  if (node == nullptr) return nullptr;
  node->kind = kind;
  node->left = left;
  node->right = right;
  return node;
}

char16_t* copyClassText(const char16_t* text) {
  auto* copy = static_cast<char16_t*>(LocalAlloc(LPTR, (wcslen16(text) + 1) * sizeof(char16_t)));
  if (copy != nullptr) wcscpy16(copy, text);
  return copy;
}

// Copies keep the group number of their markers, so every pass of a repeated group captures into
// the group's own slot. Recursion depth is the depth of the tree.
SyntaxNode* copyTree(const SyntaxNode* node) {
  if (node == nullptr) return nullptr;
  SyntaxNode* copy = newNode(node->kind, 0, nullptr);
  if (copy == nullptr) return nullptr;
  bool complete = true;
  if (node->kind == NodeKind::CharClass) {
    copy->left = slotOf(copyClassText(classTextOf(node)));
    complete = copy->left != 0;
  } else if (hasTwoChildren(node->kind) || isLoop(node->kind)) {
    copy->left = slotOf(copyTree(childOf(node)));
    copy->right = copyTree(node->right);
    complete = (node->left == 0 || copy->left != 0) && (node->right == nullptr || copy->right != nullptr);
  } else {
    copy->left = node->left;  // Char: the unit; group markers: the number; otherwise 0
  }
  if (!complete) {
    freeTree(copy);
    return nullptr;
  }
  return copy;
}

// Recursion depth is the depth of the tree: a sequence of n atoms, or a brace chain of n passes,
// nests n deep. Fine for patterns of a line; MaxExpansionNodes bounds what braces can add.
void freeTree(SyntaxNode* node) {
  if (node == nullptr) return;
  if (node->kind == NodeKind::CharClass) {
    LocalFree(reinterpret_cast<void*>(node->left));
  } else if (hasTwoChildren(node->kind)) {
    freeTree(node->right);
    freeTree(childOf(node));
  } else if (isLoop(node->kind)) {
    freeTree(childOf(node));
  }
  LocalFree(node);
}

int32_t countStates(const SyntaxNode* node) {
  if (node == nullptr) return 0;
  switch (node->kind) {
    case NodeKind::Concat:
      return countStates(childOf(node)) + countStates(node->right) + 1;
    case NodeKind::Alternate:
      return countStates(childOf(node)) + countStates(node->right);
    case NodeKind::Star:
    case NodeKind::LazyStar:
      return countStates(childOf(node)) + 2;
    default:
      return 0;
  }
}

SyntaxNode* parseAtom(PatternScanner* scanner) {
  SyntaxNode* atom = nullptr;
  switch (scanner->token) {
    case TokenKind::Literal:
      atom = leaf(scanner, NodeKind::Char, scanner->tokenChar[0]);
      break;
    case TokenKind::Backslash:
      // Only a backslash as the last unit of the pattern is left as this token: it stands for
      // itself, and the End after it ends the parse.
      atom = leaf(scanner, NodeKind::Char, g_tokenTable[static_cast<int>(TokenKind::Backslash)][0]);
      break;
    case TokenKind::OpenParen: {
      const int32_t group = ++scanner->groupCount;
      SyntaxNode* open = leaf(scanner, NodeKind::GroupOpen, static_cast<uintptr_t>(group));
      SyntaxNode* close = leaf(scanner, NodeKind::GroupClose, static_cast<uintptr_t>(group));
      nextToken(scanner);
      SyntaxNode* inner = parseAlternation(scanner);
      // The token consumed below is the ")" that closes the group, or End for a group never closed.
      atom = join(scanner, NodeKind::Concat, open, join(scanner, NodeKind::Concat, inner, close));
      break;
    }
    case TokenKind::Class:
      atom = classNode(scanner);
      break;
    case TokenKind::Caret:
      atom = leaf(scanner, NodeKind::LineStart);
      break;
    case TokenKind::Dollar:
      atom = leaf(scanner, NodeKind::LineEnd);
      break;
    default:
      return nullptr;  // no atom here; the token is left for the caller
  }
  nextToken(scanner);
  return atom;
}

SyntaxNode* parseRepeat(PatternScanner* scanner) {
  SyntaxNode* atom = parseAtom(scanner);
  SyntaxNode* repeat = nullptr;
  switch (scanner->token) {
    case TokenKind::RepeatStar:
      repeat = join(scanner, NodeKind::Star, atom, nullptr);
      break;
    case TokenKind::RepeatStarLazy:
      repeat = join(scanner, NodeKind::LazyStar, atom, nullptr);
      break;
    case TokenKind::RepeatPlus:
      repeat = join(scanner, NodeKind::Concat, atom, join(scanner, NodeKind::Star, copyOf(scanner, atom), nullptr));
      break;
    case TokenKind::RepeatPlusLazy:
      repeat = join(scanner, NodeKind::Concat, atom, join(scanner, NodeKind::LazyStar, copyOf(scanner, atom), nullptr));
      break;
    case TokenKind::RepeatOptional:
      repeat = join(scanner, NodeKind::Alternate, leaf(scanner, NodeKind::Empty), atom);
      break;
    case TokenKind::RepeatOptionalLazy:
      repeat = join(scanner, NodeKind::Alternate, atom, leaf(scanner, NodeKind::Empty));
      break;
    case TokenKind::RepeatBraces:
    case TokenKind::RepeatBracesLazy:
      repeat = expandBraces(scanner, atom, scanner->token == TokenKind::RepeatBracesLazy);
      break;
    default:
      return atom;  // no quantifier; the token is left for the caller
  }
  nextToken(scanner);
  return repeat;
}

SyntaxNode* parseSequence(PatternScanner* scanner) {
  if (endsSequence(scanner->token)) return leaf(scanner, NodeKind::Empty);
  SyntaxNode* sequence = parseRepeat(scanner);
  while (!endsSequence(scanner->token)) {
    SyntaxNode* next = parseRepeat(scanner);
    sequence = join(scanner, NodeKind::Concat, sequence, next);
  }
  return sequence;
}

// The alternative written first ends up innermost and on the right, where it is tried first.
SyntaxNode* parseAlternation(PatternScanner* scanner) {
  SyntaxNode* alternation = parseSequence(scanner);
  while (scanner->token == TokenKind::Bar) {
    nextToken(scanner);
    SyntaxNode* next = parseSequence(scanner);
    alternation = join(scanner, NodeKind::Alternate, next, alternation);
  }
  return alternation;
}

// The top-level alternation ends at End or at a ")" that closes no group; that ")" and the rest
// of the pattern are ignored.
PatternScanner* parsePattern(const char16_t* pattern) {
  auto* scanner = static_cast<PatternScanner*>(LocalAlloc(LPTR, sizeof(PatternScanner)));
  if (scanner == nullptr) return nullptr;
  scanner->cursor = pattern;
  nextToken(scanner);
  scanner->root = parseAlternation(scanner);
  // A tree with a piece missing would match less than the pattern says, and could accept a text
  // with the wrong reading; so a parse that lost a block yields nothing at all.
  if (scanner->outOfMemory != 0) {
    releaseParse(scanner);
    return nullptr;
  }
  return scanner;
}

void releaseParse(PatternScanner* scanner) {
  freeTree(scanner->root);
  LocalFree(scanner);
}

const char* nodeKindName(NodeKind kind) {
  const auto index = static_cast<size_t>(kind);
  return index < std::size(NodeKindNames) ? NodeKindNames[index] : "?";
}

std::string dumpTree(const SyntaxNode* node) {
  std::string dump;
  appendTree(dump, node);
  return dump;
}
