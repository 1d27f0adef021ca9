// Builds the automaton: parses the pattern (parser.h), measures the tree, builds it into one block
// and marks the states the matcher can take in one go; and writes the automaton's dump.
//
// The measure gives the states, an upper bound of the edges and the room the class texts need in
// compiled form, so the block is taken once, at its final size. The build runs between the start
// state 0 and the accept state 1; nothing in the automaton points into the tree or the pattern,
// which is released before compilePattern returns.
#include "pattern/automaton.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <string_view>

#include "pattern/block_layout.h"
#include "platform/local_heap.h"
#include "platform/wide_string.h"

namespace {

const SyntaxNode* childOf(const SyntaxNode* node) { return reinterpret_cast<const SyntaxNode*>(node->left); }

// The most edges the build of node makes, and the bytes its class texts take in compiled form.
struct TreeMeasure {
  size_t states;  // the intermediate states, as countStates gives them
  size_t edges;
  size_t classBytes;
};

void measure(const SyntaxNode* node, TreeMeasure* total) {
  if (node == nullptr) return;
  switch (node->kind) {
    case NodeKind::Concat: ++total->states; [[fallthrough]];
    case NodeKind::Alternate:
      measure(childOf(node), total);
      measure(node->right, total);
      return;
    case NodeKind::Star:
    case NodeKind::LazyStar:
      total->states += 2;
      total->edges += 3;
      measure(childOf(node), total);
      return;
    case NodeKind::CharClass:
      total->classBytes += compiledClassBytes(wcslen16(reinterpret_cast<const char16_t*>(node->left)));
      ++total->edges;
      return;
    default: ++total->edges; return;
  }
}

// The build's place: the automaton and the free room of its block for edges and class texts.
struct Builder {
  Automaton* automaton;
  Transition* nextEdge;         // the next free edge record
  const Transition* edgesEnd;   // the end of the edge records the measure reserved
  char* nextClass;              // the next free byte of the class area
  const char16_t* classes[16];  // the first class texts compiled, for edges with the same text
  int classCount;
};

// A new state number; states are numbered in the order the walk reaches the nodes that need them.
int32_t takeState(Automaton* automaton) { return automaton->stateCount++; }

// A new edge from -> to at the head of from's list, so that it is tried before the edges already
// there. The measure reserved room for every edge, so this cannot fail.
void addEdge(Builder* builder, int32_t from, int32_t to, int32_t epsilon, NodeKind kind, uintptr_t payload = 0) {
  assert(builder->nextEdge < builder->edgesEnd);
  Transition* edge = builder->nextEdge++;
  Transition** head = &builder->automaton->transitions[from];
  *edge = Transition{kind, payload, epsilon, to, *head};
  *head = edge;
}

// Edges with the same class text (the copies "+" and braces make) share one compiled class; the
// automaton owns it either way, and nothing writes to it.
void addClassEdge(Builder* builder, int32_t from, int32_t to, const char16_t* text) {
  const char16_t* copy = nullptr;
  for (int n = 0; n < builder->classCount && copy == nullptr; ++n) {
    if (std::u16string_view(builder->classes[n]) == std::u16string_view(text)) copy = builder->classes[n];
  }
  if (copy == nullptr) {
    copy = compileClassInto(text, builder->nextClass);
    builder->nextClass += compiledClassBytes(wcslen16(text));
    if (builder->classCount < int(std::size(builder->classes))) builder->classes[builder->classCount++] = copy;
  }
  addEdge(builder, from, to, ConsumingEdge, NodeKind::CharClass, reinterpret_cast<uintptr_t>(copy));
}

// Adds the states and edges that let node lead from state from to state to. Recursion depth is
// the depth of the tree. An absent node adds nothing.
void buildFragment(Builder* builder, const SyntaxNode* node, int32_t from, int32_t to) {
  if (node == nullptr) return;
  Automaton* automaton = builder->automaton;
  switch (node->kind) {
    case NodeKind::Char: addEdge(builder, from, to, ConsumingEdge, NodeKind::Char, node->left); return;
    case NodeKind::GroupOpen:
    case NodeKind::GroupClose: addEdge(builder, from, to, EpsilonEdge, node->kind, node->left); return;
    case NodeKind::CharClass: addClassEdge(builder, from, to, reinterpret_cast<const char16_t*>(node->left)); return;
    case NodeKind::Empty: addEdge(builder, from, to, EpsilonEdge, NodeKind::Empty); return;
    case NodeKind::LineStart:
      // An anchor acts through the flag, on the whole automaton; one elsewhere cuts its way.
      if (from != automaton->startState) return;
      automaton->lineStartFlag = 1;
      addEdge(builder, from, to, EpsilonEdge, NodeKind::LineStart);
      return;
    case NodeKind::LineEnd:
      if (to != automaton->acceptState) return;
      automaton->lineEndFlag = 1;
      addEdge(builder, from, to, EpsilonEdge, NodeKind::LineEnd);
      return;
    case NodeKind::Concat: {
      const int32_t middle = takeState(automaton);
      buildFragment(builder, childOf(node), from, middle);
      buildFragment(builder, node->right, middle, to);
      return;
    }
    case NodeKind::Alternate:
      // The right operand's edges out of from are made last, so it is tried first.
      buildFragment(builder, childOf(node), from, to);
      buildFragment(builder, node->right, from, to);
      return;
    case NodeKind::Star: {
      const int32_t loop = takeState(automaton);
      const int32_t back = takeState(automaton);
      // The exit edge is made before the body's edges out of loop, so at loop the body is tried
      // first and leaving last: this order is what makes the loop greedy.
      addEdge(builder, from, loop, EpsilonEdge, NodeKind::Star);
      addEdge(builder, back, loop, EpsilonEdge, NodeKind::Star);
      addEdge(builder, loop, to, EpsilonEdge, NodeKind::Star);
      buildFragment(builder, childOf(node), loop, back);
      return;
    }
    case NodeKind::LazyStar: {
      const int32_t loop = takeState(automaton);
      const int32_t back = takeState(automaton);
      // The exit edge is made after the body's edges out of loop, so at loop leaving is tried
      // first and another pass only when the rest fails: this order is what makes the loop lazy.
      addEdge(builder, from, loop, EpsilonEdge, NodeKind::LazyStar);
      buildFragment(builder, childOf(node), loop, back);
      addEdge(builder, back, loop, EpsilonEdge, NodeKind::LazyStar);
      addEdge(builder, loop, to, EpsilonEdge, NodeKind::LazyStar);
      return;
    }
    default: return;
  }
}

// Whether state is a greedy loop over one consuming edge: its list is a consuming edge to a state
// back (not the accept state, not itself) whose only edge is an epsilon Star edge to state, then
// one epsilon edge out. Such a state is entered, takes one character and comes back, again and
// again, with nothing recorded on the way; only where the run ends does the exit come into play.
bool isGreedyRun(const Automaton* automaton, int32_t state) {
  const Transition* body = automaton->transitions[state];
  if (state == automaton->acceptState || body == nullptr || body->epsilon != ConsumingEdge) return false;
  const Transition* exit = body->next;
  if (exit == nullptr || exit->epsilon != EpsilonEdge || exit->next != nullptr) return false;
  const int32_t back = body->target;
  if (back == state || back == automaton->acceptState) return false;
  const Transition* backEdge = automaton->transitions[back];
  return backEdge != nullptr && backEdge->next == nullptr && backEdge->epsilon == EpsilonEdge &&
         backEdge->kind == NodeKind::Star && backEdge->target == state;
}

void appendEdge(std::string& dump, const Transition* edge) {
  switch (edge->kind) {
    case NodeKind::Char: {
      const char16_t unit[2] = {static_cast<char16_t>(edge->payload), 0};
      dump += "'" + dumpText(unit) + "'";
      break;
    }
    case NodeKind::CharClass: dump += "[" + dumpText(reinterpret_cast<const char16_t*>(edge->payload)) + "]"; break;
    case NodeKind::GroupOpen:
    case NodeKind::GroupClose:
      dump += std::string("eps ") + nodeKindName(edge->kind) + " " + std::to_string(edge->payload) + " ";
      break;
    case NodeKind::LineStart:
    case NodeKind::LineEnd: dump += std::string("eps ") + nodeKindName(edge->kind) + " "; break;
    default: dump += "eps"; break;
  }
  dump += "->" + std::to_string(edge->target);
}

}  // namespace

// Block layout, each part 8-aligned: the record, the list heads, the state shapes, the edges,
// the class area.
Automaton* compilePattern(const char16_t* pattern) {
  ParsedPattern* parsed = parsePattern(pattern);
  if (parsed == nullptr) return nullptr;
  TreeMeasure tree{0, 0, 0};
  measure(parsed->root, &tree);
  const size_t states = tree.states + 2;
  const size_t headBytes = roundUp8(states * sizeof(Transition*));
  const size_t shapeBytes = roundUp8(states);
  const size_t edgeBytes = tree.edges * sizeof(Transition);
  char* block = static_cast<char*>(
      LocalAlloc(LMEM_FIXED, sizeof(Automaton) + headBytes + shapeBytes + edgeBytes + tree.classBytes));
  Automaton* automaton = reinterpret_cast<Automaton*>(block);
  if (automaton != nullptr) {
    char* heads = block + sizeof(Automaton);
    auto* shapes = reinterpret_cast<uint8_t*>(heads + headBytes);
    char* edges = reinterpret_cast<char*>(shapes) + shapeBytes;
    automaton->transitions = reinterpret_cast<Transition**>(heads);
    std::fill_n(automaton->transitions, states, nullptr);
    automaton->startState = 0;
    automaton->acceptState = 1;
    automaton->stateCount = 2;
    automaton->slotCount = parsed->groupCount + 1;
    automaton->lineStartFlag = 0;
    automaton->lineEndFlag = 0;
    automaton->stateShapes = shapes;
    Builder builder{
        .automaton = automaton,
        .nextEdge = reinterpret_cast<Transition*>(edges),
        .edgesEnd = reinterpret_cast<Transition*>(edges + edgeBytes),
        .nextClass = edges + edgeBytes,
        .classes = {},
        .classCount = 0,
    };
    buildFragment(&builder, parsed->root, automaton->startState, automaton->acceptState);
    // The build takes exactly the states the measure counted.
    assert(automaton->stateCount == int32_t(states));
    for (int32_t state = 0; state < automaton->stateCount; ++state) {
      shapes[state] = isGreedyRun(automaton, state) ? GreedyRunState : OrdinaryState;
    }
  }
  releaseParse(parsed);
  return automaton;
}

void freeAutomaton(Automaton* automaton) { LocalFree(automaton); }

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
