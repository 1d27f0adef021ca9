// Backtracking matcher: searches a wide text with a compiled automaton.
//
// In: an Automaton (read only), a zero-terminated text, the flag word. Out: on a match, the
// capture array (local heap, handed to the caller) and the automaton's slot count; else 0.
// Entry points: searchText for a whole search, matchAt for one start position, matchClass for
// one character against a class text. The walk is depth first in edge order with backtracking;
// it keeps its pending levels in a block of the local heap, not on the machine stack, so 12000
// levels need no more machine stack than one.

#include "pattern/matcher.h"

#include <algorithm>
#include <new>

#include "pattern/tokenizer.h"
#include "platform/local_heap.h"

namespace {

constexpr char16_t LineFeed = u'\n';
constexpr char16_t CarriageReturn = u'\r';

bool isLineBreak(char16_t c) { return c == LineFeed || c == CarriageReturn; }

// 'A'-'Z' to 'a'-'z'; every other unit unchanged.
char16_t foldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

// One pending level of the walk: a state whose edges are being tried at one position. It stands
// for one call of the recursive formulation (walk from state at position) that has not returned.
struct MatchFrame {
  int32_t state;                // the state of this level; never the accept state
  int32_t depth;                // nesting depth of this level: the starting depth plus its index
  const char16_t* position;     // the text position of this level
  const Transition* nextEdge;   // the edge of state to try next, or null when all were tried
};

// A frame block for a walk that starts at depth: levels are pushed only at depths up to
// MaxMatchDepth, so MaxMatchDepth + 1 - depth frames always suffice. Null when the local heap
// has no block left.
MatchFrame* allocateFrames(int32_t depth) {
  int64_t levels = std::max<int64_t>(int64_t{MaxMatchDepth} + 1 - depth, 1);
  return static_cast<MatchFrame*>(LocalAlloc(LMEM_FIXED, size_t(levels) * sizeof(MatchFrame)));
}

// Whether the consuming edge takes the character c.
bool edgeTakes(const MatchContext* context, const Transition* edge, char16_t c) {
  if (c == 0) return false;
  if (context->automaton->lineEndFlag == 1 && isLineBreak(c)) return false;
  if (edge->kind == NodeKind::CharClass) {
    return matchClass(reinterpret_cast<const char16_t*>(edge->payload), c) == 1;
  }
  char16_t edgeChar = char16_t(edge->payload);
  if (context->flags == IgnoreCase) return foldAscii(edgeChar) == foldAscii(c);
  return edgeChar == c;
}

// The walk from (state, position, depth), with frames as its stack (see allocateFrames).
//
// It is the recursive formulation "try the edges of state from the head of its list; for each
// edge that can be passed, walk on from its target one level deeper; the first outcome other
// than no match is the result", unrolled. Entering a level checks the depth and the accept
// state, then pushes a frame. Resuming takes the innermost frame's next edge; a frame whose edges
// are exhausted is popped, which is its call returning no match to the level above. Because any
// outcome other than no match is passed up at once through every level, it ends the whole walk
// here without unwinding the frames one by one.
const char16_t* walkFrom(const MatchContext* context, MatchFrame* frames, int32_t state,
                         const char16_t* position, int32_t depth) {
  const Automaton* automaton = context->automaton;
  CaptureSpan* captures = context->captures;
  int32_t top = -1;  // index of the innermost pending frame
  for (;;) {
    // Enter a level. A depth beyond the limit ends the walk from this start position at once,
    // even on the accept state, and no further edge is tried at any level.
    if (depth > MaxMatchDepth) return DepthExceeded;
    if (state == automaton->acceptState) {
      if (automaton->lineEndFlag != 1 || *position == 0 || isLineBreak(*position)) return position;
    } else {
      frames[++top] = MatchFrame{state, depth, position, automaton->transitions[state]};
    }

    // Resume the innermost level with its next passable edge; pop the exhausted ones.
    for (;;) {
      if (top < 0) return nullptr;
      MatchFrame& frame = frames[top];
      const Transition* edge = frame.nextEdge;
      if (!edge) {
        --top;
        continue;
      }
      frame.nextEdge = edge->next;
      if (edge->epsilon == -1) {
        // Group positions are written on every path tried and deliberately never restored when
        // the path fails: a slot keeps the last start and the last end written during the walk
        // from this start position, which may come from abandoned paths. Callers see exactly
        // these values; restoring them would change which group texts they get.
        if (captures && edge->kind == NodeKind::GroupOpen) captures[edge->payload].spanStart = frame.position;
        if (captures && edge->kind == NodeKind::GroupClose) captures[edge->payload].spanEnd = frame.position;
        position = frame.position;
      } else if (edgeTakes(context, edge, *frame.position)) {
        position = frame.position + 1;
      } else {
        continue;
      }
      state = edge->target;
      depth = frame.depth + 1;
      break;
    }
  }
}

}  // namespace

// Runs with a frame block of its own; when none can be had, the answer is no match. Without a
// bound on steps, the worst case is exponential in the length of the text.
const char16_t* matchAt(const MatchContext* context, int32_t state, const char16_t* position, int32_t depth) {
  MatchFrame* frames = allocateFrames(depth);
  if (!frames) return nullptr;
  const char16_t* result = walkFrom(context, frames, state, position, depth);
  LocalFree(frames);
  return result;
}

// Reads the class text as: optional leading negation mark, then elements (a range x-y, an
// escape expanded into a class of its own, or a single unit), stopping at the first element that
// holds ch. Nests at most once, for an escape: no expanded escape contains another.
int matchClass(const char16_t* classText, char16_t ch) {
  const char16_t negationMark = g_tokenTable[NegationMark][0];
  const char16_t rangeMark = g_tokenTable[RangeMark][0];
  const char16_t escapeMark = g_tokenTable[EscapeMark][0];

  const char16_t* cursor = classText;
  bool negate = false;
  bool result = false;
  if (*cursor == negationMark) {
    negate = true;
    ++cursor;
  }
  while (*cursor != 0 && !result) {
    char16_t first = cursor[0];
    if (cursor[1] == rangeMark && cursor[2] != 0) {
      result = first <= ch && ch <= cursor[2];
      cursor += 3;
    } else if (first == escapeMark && cursor[1] != 0) {
      char16_t expanded[EscapeTextCapacity];
      cursor = decodeEscape(cursor, expanded, true);
      result = matchClass(expanded, ch) == 1;
    } else {
      result = first == ch;
      ++cursor;
    }
  }
  return result != negate ? 1 : 0;
}

// Makes two local-heap allocations whatever the number of start positions: the capture array,
// which is cleared before each position, and the frame block of the walk. If either cannot be
// had, it throws std::bad_alloc as the ordinary allocator would: a search that could not run
// must not answer like a text that does not match, or the option reader would stop early and
// take the options it did not read for the item line. A failed start position costs one walk;
// the whole search may take that for every position of the text.
int32_t searchText(const Automaton* automaton, const char16_t* text, CaptureSpan** captures, uint32_t flags) {
  if (!automaton || !text) return 0;
  int32_t slotCount = automaton->slotCount;
  auto* spans = static_cast<CaptureSpan*>(LocalAlloc(LPTR, size_t(slotCount) * sizeof(CaptureSpan)));
  if (!spans) throw std::bad_alloc();
  MatchFrame* frames = allocateFrames(0);
  if (!frames) {
    LocalFree(spans);
    throw std::bad_alloc();
  }

  MatchContext context{automaton, spans, flags};
  int32_t result = 0;
  const char16_t* start = text;
  while (*start != 0) {
    std::fill(spans, spans + slotCount, CaptureSpan{nullptr, nullptr});
    const char16_t* end = walkFrom(&context, frames, automaton->startState, start, 0);
    if (end && end != DepthExceeded) {
      spans[0] = CaptureSpan{start, end};
      *captures = spans;
      result = slotCount;
      break;
    }
    if (automaton->lineStartFlag == 1) {
      // Only the first unit after a run of line breaks begins a line; the empty lines inside the
      // run are not tried.
      while (*start != 0 && !isLineBreak(*start)) ++start;
      while (isLineBreak(*start)) ++start;
    } else {
      ++start;
    }
  }

  LocalFree(frames);
  if (result == 0) LocalFree(spans);
  return result;
}
