// Automaton construction: a syntax tree to numbered states with prioritised edge lists.
//
// compilePattern parses a pattern (parser.h), sizes the state array once by countStates, builds
// the tree between the start state 0 and the accept state 1, and releases the tree and the
// scanner. The automaton owns its state array, its edges and their class-text copies; nothing in
// it points into the tree or the pattern. Each new edge goes to the head of its state's list and
// the matcher tries a list from the head, so the edge made last is tried first.
#include "pattern/automaton.h"

#include "platform/local_heap.h"

namespace {

constexpr int32_t Epsilon = -1;  // the edge moves without consuming a character
constexpr int32_t Consuming = 0;  // the edge consumes exactly one character

const SyntaxNode* childOf(const SyntaxNode* node) { return reinterpret_cast<const SyntaxNode*>(node->left); }

// A new state number; states are numbered in the order the walk reaches the nodes that need them.
int32_t takeState(Automaton* automaton) { return automaton->stateCount++; }

int addEdge(Automaton* automaton, int32_t from, int32_t to, int32_t epsilon, NodeKind kind, uintptr_t payload = 0) {
  Transition* edge = addTransition(automaton, from, to, epsilon, kind);
  if (edge == nullptr) return 0;
  edge->payload = payload;
  return 1;
}

// The text is copied before the edge is made, so no CharClass edge ever exists without one.
int addClassEdge(Automaton* automaton, int32_t from, int32_t to, const char16_t* text) {
  char16_t* copy = text != nullptr ? copyClassText(text) : nullptr;
  if (copy == nullptr) return 0;
  if (addEdge(automaton, from, to, Consuming, NodeKind::CharClass, reinterpret_cast<uintptr_t>(copy))) return 1;
  LocalFree(copy);
  return 0;
}

void appendEdge(std::string& dump, const Transition* edge) {
  switch (edge->kind) {
    case NodeKind::Char: {
      const char16_t unit[2] = {static_cast<char16_t>(edge->payload), 0};
      dump += "'" + dumpText(unit) + "'";
      break;
    }
    case NodeKind::CharClass:
      dump += "[" + dumpText(reinterpret_cast<const char16_t*>(edge->payload)) + "]";
      break;
    case NodeKind::GroupOpen:
    case NodeKind::GroupClose:
      dump += std::string("eps ") + nodeKindName(edge->kind) + " " + std::to_string(edge->payload) + " ";
      break;
    case NodeKind::LineStart:
    case NodeKind::LineEnd:
      dump += std::string("eps ") + nodeKindName(edge->kind) + " ";
      break;
    default:
      dump += "eps";
      break;
  }
  dump += "->" + std::to_string(edge->target);
}

}  // namespace

Automaton* compilePattern(const char16_t* pattern) {
  PatternScanner* scanner = parsePattern(pattern);
  if (scanner == nullptr) return nullptr;
  auto* automaton = static_cast<Automaton*>(LocalAlloc(LPTR, sizeof(Automaton)));
  if (automaton != nullptr) {
    const auto states = static_cast<size_t>(countStates(scanner->root)) + 2;
    automaton->transitions = static_cast<Transition**>(LocalAlloc(LPTR, states * sizeof(Transition*)));
    if (automaton->transitions == nullptr) {
      LocalFree(automaton);
      automaton = nullptr;
    }
  }
  if (automaton != nullptr) {
    automaton->startState = 0;
    automaton->acceptState = 1;
    automaton->stateCount = 2;
    automaton->slotCount = scanner->groupCount + 1;
    automaton->lineStartFlag = 0;
    automaton->lineEndFlag = 0;
    // A missing edge would make the automaton match less than the pattern says, and so accept
    // a text with the wrong reading: an incomplete build is discarded as a whole.
    if (!buildFragment(automaton, scanner->root, automaton->startState, automaton->acceptState)) {
      freeAutomaton(automaton);
      automaton = nullptr;
    }
  }
  releaseParse(scanner);
  return automaton;
}

Transition* addTransition(Automaton* automaton, int32_t from, int32_t to, int32_t epsilon, NodeKind kind) {
  auto* edge = static_cast<Transition*>(LocalAlloc(LPTR, sizeof(Transition)));
  if (edge == nullptr) return nullptr;
  edge->kind = kind;
  edge->epsilon = epsilon;
  edge->target = to;
  edge->next = automaton->transitions[from];
  automaton->transitions[from] = edge;
  return edge;
}

// Recursion depth is the depth of the tree (see freeTree). An absent node adds nothing.
int buildFragment(Automaton* automaton, const SyntaxNode* node, int32_t from, int32_t to) {
  if (node == nullptr) return 1;
  switch (node->kind) {
    case NodeKind::Char:
      return addEdge(automaton, from, to, Consuming, NodeKind::Char, node->left);
    case NodeKind::GroupOpen:
    case NodeKind::GroupClose:
      return addEdge(automaton, from, to, Epsilon, node->kind, node->left);
    case NodeKind::CharClass:
      return addClassEdge(automaton, from, to, reinterpret_cast<const char16_t*>(node->left));
    case NodeKind::Empty:
      return addEdge(automaton, from, to, Epsilon, NodeKind::Empty);
    case NodeKind::LineStart:
      // An anchor acts through the flag, on the whole automaton; one elsewhere cuts its way.
      if (from != automaton->startState) return 1;
      automaton->lineStartFlag = 1;
      return addEdge(automaton, from, to, Epsilon, NodeKind::LineStart);
    case NodeKind::LineEnd:
      if (to != automaton->acceptState) return 1;
      automaton->lineEndFlag = 1;
      return addEdge(automaton, from, to, Epsilon, NodeKind::LineEnd);
    case NodeKind::Concat: {
      const int32_t middle = takeState(automaton);
      return buildFragment(automaton, childOf(node), from, middle) &&
             buildFragment(automaton, node->right, middle, to);
    }
    case NodeKind::Alternate:
      // The right operand's edges out of from are made last, so it is tried first.
      return buildFragment(automaton, childOf(node), from, to) && buildFragment(automaton, node->right, from, to);
    case NodeKind::Star: {
      const int32_t loop = takeState(automaton);
      const int32_t back = takeState(automaton);
      // The exit edge is made before the body's edges out of loop, so at loop the body is tried
      // first and leaving last: this order is what makes the loop greedy.
      return addEdge(automaton, from, loop, Epsilon, NodeKind::Star) &&
             addEdge(automaton, back, loop, Epsilon, NodeKind::Star) &&
             addEdge(automaton, loop, to, Epsilon, NodeKind::Star) &&
             buildFragment(automaton, childOf(node), loop, back);
    }
    case NodeKind::LazyStar: {
      const int32_t loop = takeState(automaton);
      const int32_t back = takeState(automaton);
      // The exit edge is made after the body's edges out of loop, so at loop leaving is tried
      // first and another pass only when the rest fails: this order is what makes the loop lazy.
      return addEdge(automaton, from, loop, Epsilon, NodeKind::LazyStar) &&
             buildFragment(automaton, childOf(node), loop, back) &&
             addEdge(automaton, back, loop, Epsilon, NodeKind::LazyStar) &&
             addEdge(automaton, loop, to, Epsilon, NodeKind::LazyStar);
    }
    default:
      return 1;
  }
}

void freeAutomaton(Automaton* automaton) {
  if (automaton == nullptr) return;
  for (int32_t state = 0; state < automaton->stateCount; ++state) {
    Transition* edge = automaton->transitions[state];
    while (edge != nullptr) {
      Transition* next = edge->next;
      if (edge->kind == NodeKind::CharClass) LocalFree(reinterpret_cast<void*>(edge->payload));
      LocalFree(edge);
      edge = next;
    }
  }
  LocalFree(automaton->transitions);
  LocalFree(automaton);
}

std::string dumpAutomaton(const Automaton* automaton) {
  if (automaton == nullptr) return "null";
  std::string dump;
  for (int32_t state = 0; state < automaton->stateCount; ++state) {
    const Transition* edge = automaton->transitions[state];
    if (edge == nullptr) continue;
    if (!dump.empty()) dump += " ";
    dump += std::to_string(state) + ": ";
    for (; edge != nullptr; edge = edge->next) {
      appendEdge(dump, edge);
      dump += edge->next != nullptr ? ", " : ".";
    }
  }
  return dump;
}
