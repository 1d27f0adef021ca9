// Builds the start filter in one backward pass, from the terminating zero to the first position,
// with two rows of per-state level counts (the position and the one after it).
//
// Within a position the epsilon edges are settled in an order in which every target comes before
// its source, or, when epsilon edges form a cycle (a loop whose body can match the empty string),
// by relaxing them until nothing changes.
#include "pattern/start_filter.h"

#include <algorithm>
#include <cassert>

#include "pattern/edge_test.h"
#include "platform/local_heap.h"

namespace {

struct EdgeRef {
  int32_t source;
  const Transition* edge;
};

enum class EdgeSort { All, Epsilon, Consuming };

// The automaton's edges of one sort, state by state and each state's in their order: how many, and
// the edges themselves written to list when it is not null.
size_t listEdges(const Automaton* automaton, EdgeSort sort, EdgeRef* list) {
  size_t count = 0;
  for (int32_t state = 0; state < automaton->stateCount; ++state) {
    for (const Transition* edge = automaton->transitions[state]; edge; edge = edge->next) {
      const bool epsilon = edge->epsilon == EpsilonEdge;
      if ((sort == EdgeSort::Epsilon && !epsilon) || (sort == EdgeSort::Consuming && epsilon)) continue;
      if (list) list[count] = EdgeRef{state, edge};
      ++count;
    }
  }
  return count;
}

// Epsilon edges in an order in which every edge's target has all its own epsilon edges before it,
// so that one pass settles a position; false when the epsilon edges form a cycle.
bool orderEpsilonEdges(const Automaton* automaton, EdgeRef* order, int32_t* mark, int32_t* stack, size_t* count) {
  const int32_t states = automaton->stateCount;
  std::fill_n(mark, states, 0);  // 0 unseen, 1 on the path, 2 done
  for (int32_t root = 0; root < states; ++root) {
    if (mark[root] != 0) continue;
    // An explicit depth-first walk over epsilon edges; a state is done once all the targets of
    // its epsilon edges are, and then its edges are placed.
    int32_t top = 0;
    stack[0] = root;
    mark[root] = 1;
    while (top >= 0) {
      int32_t state = stack[top];
      bool descended = false;
      for (const Transition* edge = automaton->transitions[state]; edge; edge = edge->next) {
        if (edge->epsilon != EpsilonEdge) continue;
        if (mark[edge->target] == 1) return false;
        if (mark[edge->target] == 0) {
          mark[edge->target] = 1;
          stack[++top] = edge->target;
          descended = true;
          break;
        }
      }
      if (descended) continue;
      for (const Transition* edge = automaton->transitions[state]; edge; edge = edge->next) {
        if (edge->epsilon == EpsilonEdge) order[(*count)++] = EdgeRef{state, edge};
      }
      mark[state] = 2;
      --top;
    }
  }
  return true;
}

}  // namespace

int64_t startFilterCost(const Automaton* automaton, size_t length) {
  const auto edges = int64_t(listEdges(automaton, EdgeSort::All, nullptr));
  return (edges + automaton->stateCount) * int64_t(length + 1);
}

bool buildStartFilter(StartFilter* filter, const Automaton* automaton, uint32_t flags, const char16_t* from,
                      size_t length, int32_t depthLimit) {
  assert(from != nullptr && from[length] == 0);
  const int32_t states = automaton->stateCount;
  const size_t edgeCount = listEdges(automaton, EdgeSort::All, nullptr);
  const size_t words = (length + 1 + 63) / 64;
  auto* bits = static_cast<uint64_t*>(LocalAlloc(LPTR, words * sizeof(uint64_t)));
  // Work space: two rows of level counts, the state marks and stack of the ordering, the edges.
  const size_t workBytes = 4 * size_t(states) * sizeof(int32_t) + 2 * edgeCount * sizeof(EdgeRef);
  auto* work = static_cast<char*>(LocalAlloc(LMEM_FIXED, workBytes));
  if (!bits || !work) {
    LocalFree(bits);
    LocalFree(work);
    return false;
  }
  auto* next = reinterpret_cast<int32_t*>(work);  // the position after the current one
  int32_t* here = next + states;
  int32_t* mark = here + states;
  int32_t* stack = mark + states;
  auto* consuming = reinterpret_cast<EdgeRef*>(stack + states);
  EdgeRef* epsilon = consuming + edgeCount;
  const size_t consumingCount = listEdges(automaton, EdgeSort::Consuming, consuming);
  size_t epsilonCount = 0;
  const bool acyclic = orderEpsilonEdges(automaton, epsilon, mark, stack, &epsilonCount);
  if (!acyclic) epsilonCount = listEdges(automaton, EdgeSort::Epsilon, epsilon);

  // Counts above the limit all mean "too deep"; they saturate at Beyond.
  const int32_t beyond = depthLimit < 0 ? 0 : depthLimit + 1;
  auto oneMore = [beyond](int32_t levels) { return levels < beyond ? levels + 1 : beyond; };
  for (size_t index = length + 1; index-- > 0;) {
    const char16_t c = from[index];
    std::fill_n(here, states, beyond);
    if (automaton->lineEndFlag != 1 || c == 0 || isLineBreak(c)) here[automaton->acceptState] = 0;
    if (index < length) {
      for (size_t n = 0; n < consumingCount; ++n) {
        const EdgeRef& ref = consuming[n];
        if (edgeTakes(automaton, ref.edge, flags, c)) {
          here[ref.source] = std::min(here[ref.source], oneMore(next[ref.edge->target]));
        }
      }
    }
    for (bool changed = true; changed;) {
      changed = false;
      for (size_t n = 0; n < epsilonCount; ++n) {
        const EdgeRef& ref = epsilon[n];
        int32_t through = oneMore(here[ref.edge->target]);
        if (through < here[ref.source]) {
          here[ref.source] = through;
          changed = true;
        }
      }
      changed = changed && !acyclic;
    }
    // The accept state is entered last, at the depth of the path's length.
    if (here[automaton->startState] <= depthLimit) bits[index >> 6] |= uint64_t{1} << (index & 63);
    std::swap(here, next);
  }
  LocalFree(work);
  *filter = StartFilter{from, length + 1, bits};
  return true;
}

void freeStartFilter(StartFilter* filter) {
  LocalFree(filter->mayMatch);
  filter->mayMatch = nullptr;
}
