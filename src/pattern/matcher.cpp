// Backtracking matcher: searches a wide text with a compiled automaton.
//
// In: an Automaton (read only), a zero-terminated text, the flag word. Out: on a match, the
// capture array (local heap, handed to the caller) and the automaton's slot count; else 0.
// Entry points: searchText for a whole search, matchAt for one start position, matchClass for
// one character against a class text; searchTextWith and matchAtWith take chosen WalkOptions.
// The walk is depth first in edge order with backtracking; it keeps its pending levels in a
// block of the local heap, not on the machine stack, so 12000 levels need no more machine stack
// than one. A walk that runs long switches on a failure memo (local heap, one per search) that
// answers a (state, position) pair already known to fail without walking it again.

#include "pattern/matcher.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "pattern/tokenizer.h"
#include "platform/local_heap.h"
#include "platform/wide_string.h"

namespace {

constexpr char16_t LineFeed = u'\n';
constexpr char16_t CarriageReturn = u'\r';
constexpr int64_t Never = std::numeric_limits<int64_t>::max();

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

// Levels are pushed only at depths up to depthLimit, so a walk that starts at depth needs
// depthLimit + 1 - depth frames, and at least one.
int32_t framesNeeded(int32_t depth, int32_t depthLimit) {
  return int32_t(std::max<int64_t>(int64_t{depthLimit} + 1 - depth, 1));
}

MatchFrame* allocateFrames(int32_t frameCount) {
  return static_cast<MatchFrame*>(LocalAlloc(LMEM_FIXED, size_t(frameCount) * sizeof(MatchFrame)));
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

// Capture field n of the array: the spanStart of slot n / 2 when n is even, else its spanEnd.
const char16_t*& captureField(CaptureSpan* captures, int32_t field) {
  CaptureSpan& span = captures[field / 2];
  return field % 2 == 0 ? span.spanStart : span.spanEnd;
}

// --- The failure memo ----------------------------------------------------------------------
//
// The walk from a (state, position) pair depends on nothing else: it never reads a capture, and
// edges, anchors, classes and case folding look only at the text. So a pair whose walk once
// returned no match does so again, writes the same capture fields with the same values, and
// reaches the same height above its own level. The memo keeps, per failed pair, that height and
// the last value written to each capture field during its walk (start and end apart: a failed
// pass often writes only a group's start). A pair is recorded when its walk has completed, never
// when it is entered: an empty loop that re-enters a pair still in progress must go on down to
// the depth limit exactly as before.
//
// A pair found in the memo at depth d answers what its walk would: DepthExceeded when d + height
// passes the depth limit (the walk would have reached that level before finishing), else no
// match after writing the recorded values. On DepthExceeded the fields that the walk would have
// written before it stopped are not written; a search clears the captures at its next start
// position, so no caller of searchText sees the difference.
//
// The memo switches on only once the walk from one start position has entered more than
// memoStepsPerPair levels per pair, so that typical texts never pay for it, and records only
// levels entered after that: a level already pending had part of its walk unobserved. After
// switching on, each pair is walked at most once more, so a search costs at most about
// (memoStepsPerPair + edges per state) levels per pair and start position, instead of growing
// with a power of the text length. If the memo cannot be had the plain walk goes on; once it
// would pass memoByteLimit it stops recording and keeps answering from what it has.

// What a level entered after the memo switched on has done so far.
struct LevelRecord {
  uint64_t writeMark;  // the memo's write count when the level was entered
  int32_t height;      // the deepest level reached below it so far, relative; 0: none yet
};

struct FailureMemo {
  const char16_t* base;  // the text position of column 0: where the search's text begins
  int64_t columns;       // positions from base to its terminating 0, both included
  int32_t* table;        // per pair, at state * columns + column: 0, or 1 + its record in pool
  int32_t* pool;         // records: height, write count, then (field, column) per field written
  size_t poolUsed;       // int32 units of pool in use
  size_t poolCapacity;   // int32 units of pool allocated
  uint64_t* lastWrite;   // per capture field: the write count at its last write, 0 for none
  uint64_t writes;       // capture writes since the memo switched on, replayed ones included
  LevelRecord* levels;   // per frame index; meaningful from trackedFrom up
  int32_t trackedFrom;   // frames from this index up were entered after the memo switched on
  size_t bytes;          // local-heap bytes held: table, pool, lastWrite and levels
  size_t byteLimit;      // memoByteLimit, at most what int32 record positions can address
  bool full;             // the next record would pass byteLimit: no more records
};

// The first pool block, in int32 units; the pool doubles from there.
constexpr size_t FirstPoolUnits = size_t{1} << 14;

// One search's walk: what lasts from one start position to the next.
struct Walk {
  const MatchContext* context;
  const WalkOptions* options;
  MatchFrame* frames;      // frameCount levels
  int32_t frameCount;
  const char16_t* base;    // where the search's text begins
  int64_t columns;         // positions from base to its terminating 0, both included; 0 until measured
  int64_t steps;           // levels entered from the current start position
  int64_t switchStep;      // the step at which switching the memo on is next considered, or Never
  bool memoOn;             // whether memo is live
  FailureMemo memo;
  WalkCounts counts;
};

// memoStepsPerPair per (state, position) pair of a text of columns positions, saturated.
int64_t switchThreshold(const Walk* walk, int64_t columns) {
  int64_t pairs = std::max<int64_t>(walk->context->automaton->stateCount, 1) * columns;
  int64_t perPair = walk->options->memoStepsPerPair;
  return perPair > (Never - 1) / pairs ? Never - 1 : perPair * pairs;
}

Walk startWalk(const MatchContext* context, const WalkOptions* options, MatchFrame* frames, int32_t frameCount,
               const char16_t* base) {
  Walk walk{};
  walk.context = context;
  walk.options = options;
  walk.frames = frames;
  walk.frameCount = frameCount;
  walk.base = base;
  // First considered at the threshold of an empty text, so that a short walk never measures
  // the text.
  walk.switchStep = options->failureMemo ? switchThreshold(&walk, 1) + 1 : Never;
  return walk;
}

void closeMemo(FailureMemo* memo) {
  LocalFree(memo->table);
  LocalFree(memo->pool);
  LocalFree(memo->lastWrite);
  LocalFree(memo->levels);
}

void noteMemoBytes(Walk* walk) { walk->counts.memoBytes = std::max(walk->counts.memoBytes, walk->memo.bytes); }

// Allocates the memo for the walk's text, all or nothing; false when it would pass the byte
// limit or a block cannot be had.
bool openMemo(Walk* walk) {
  const Automaton* automaton = walk->context->automaton;
  FailureMemo memo{};
  memo.base = walk->base;
  memo.columns = walk->columns;
  memo.byteLimit = std::min<size_t>(walk->options->memoByteLimit, size_t{std::numeric_limits<int32_t>::max()});
  uint64_t pairs = uint64_t(automaton->stateCount) * uint64_t(memo.columns);
  if (pairs > memo.byteLimit / sizeof(int32_t)) return false;
  size_t tableBytes = size_t(pairs) * sizeof(int32_t);
  size_t fieldCount = 2 * size_t(automaton->slotCount);
  size_t fixedBytes = tableBytes + fieldCount * sizeof(uint64_t) + size_t(walk->frameCount) * sizeof(LevelRecord);
  if (fixedBytes + FirstPoolUnits * sizeof(int32_t) > memo.byteLimit) return false;

  memo.table = static_cast<int32_t*>(LocalAlloc(LPTR, tableBytes));
  memo.pool = static_cast<int32_t*>(LocalAlloc(LMEM_FIXED, FirstPoolUnits * sizeof(int32_t)));
  memo.lastWrite = static_cast<uint64_t*>(LocalAlloc(LPTR, fieldCount * sizeof(uint64_t)));
  memo.levels = static_cast<LevelRecord*>(LocalAlloc(LMEM_FIXED, size_t(walk->frameCount) * sizeof(LevelRecord)));
  if (!memo.table || !memo.pool || !memo.lastWrite || !memo.levels) {
    closeMemo(&memo);
    return false;
  }
  memo.poolCapacity = FirstPoolUnits;
  memo.bytes = fixedBytes + FirstPoolUnits * sizeof(int32_t);
  walk->memo = memo;
  noteMemoBytes(walk);
  return true;
}

// Called when the walk from the current start position has entered switchStep levels, with the
// innermost pending frame at top: measures the text on the first call, then either puts the
// switch off to the real threshold or switches the memo on. A memo that cannot be had is not
// tried again in this search.
void considerMemo(Walk* walk, int32_t top) {
  if (walk->columns == 0) {
    walk->columns = int64_t(wcslen16(walk->base)) + 1;
    int64_t threshold = switchThreshold(walk, walk->columns);
    if (walk->steps <= threshold) {
      walk->switchStep = threshold + 1;
      return;
    }
  }
  walk->switchStep = Never;
  walk->memoOn = openMemo(walk);
  if (walk->memoOn) walk->memo.trackedFrom = top + 1;
}

// Makes room for needed more pool units, doubling the pool within the byte limit; the old and
// the new pool together stay within it too. False when there is no room.
bool growPool(Walk* walk, size_t needed) {
  FailureMemo& memo = walk->memo;
  size_t spareUnits = (memo.byteLimit - memo.bytes) / sizeof(int32_t);
  size_t capacity = std::min(memo.poolCapacity * 2, spareUnits);
  if (capacity < memo.poolUsed + needed) return false;
  auto* pool = static_cast<int32_t*>(LocalAlloc(LMEM_FIXED, capacity * sizeof(int32_t)));
  if (!pool) return false;
  std::memcpy(pool, memo.pool, memo.poolUsed * sizeof(int32_t));
  LocalFree(memo.pool);
  memo.bytes += (capacity - memo.poolCapacity) * sizeof(int32_t);
  memo.pool = pool;
  memo.poolCapacity = capacity;
  noteMemoBytes(walk);
  return true;
}

// The record of (state, position), or null when the pair is not known to fail.
const int32_t* findFailure(const FailureMemo* memo, int32_t state, const char16_t* position) {
  int32_t entry = memo->table[state * memo->columns + (position - memo->base)];
  return entry ? memo->pool + (entry - 1) : nullptr;
}

// Records that the walk of frame, which level describes, completed with no match.
void recordFailure(Walk* walk, const MatchFrame& frame, const LevelRecord& level) {
  FailureMemo& memo = walk->memo;
  if (memo.full) return;
  CaptureSpan* captures = walk->context->captures;
  int32_t fieldCount = captures ? 2 * walk->context->automaton->slotCount : 0;
  size_t longest = 2 + 2 * size_t(fieldCount);
  if (memo.poolCapacity - memo.poolUsed < longest && !growPool(walk, longest)) {
    memo.full = true;
    return;
  }
  int32_t* record = memo.pool + memo.poolUsed;
  int32_t written = 0;
  for (int32_t field = 0; field < fieldCount; ++field) {
    if (memo.lastWrite[field] <= level.writeMark) continue;  // not written during this walk
    record[2 + 2 * written] = field;
    record[3 + 2 * written] = int32_t(captureField(captures, field) - memo.base);
    ++written;
  }
  record[0] = level.height;
  record[1] = written;
  memo.table[frame.state * memo.columns + (frame.position - memo.base)] = int32_t(memo.poolUsed + 1);
  memo.poolUsed += 2 + 2 * size_t(written);
  ++walk->counts.memoRecords;
}

// Writes the capture values of a record, as its walk would have left them.
void replayFailure(FailureMemo* memo, CaptureSpan* captures, const int32_t* record) {
  for (int32_t n = 0; n < record[1]; ++n) {
    int32_t field = record[2 + 2 * n];
    captureField(captures, field) = memo->base + record[3 + 2 * n];
    memo->lastWrite[field] = ++memo->writes;
  }
}

// A call one level below the frame at parent returned no match after reaching height levels
// above itself; the parent's height counts it if the parent is tracked.
void noteFailedCall(FailureMemo* memo, int32_t parent, int32_t height) {
  if (parent < memo->trackedFrom) return;
  memo->levels[parent].height = std::max(memo->levels[parent].height, height + 1);
}

// The frame at top has tried all its edges: records it when it was entered after the memo
// switched on; otherwise the frames entered at its index from now on are.
void closeLevel(Walk* walk, int32_t top) {
  FailureMemo* memo = &walk->memo;
  if (top < memo->trackedFrom) {
    memo->trackedFrom = top;
    return;
  }
  recordFailure(walk, walk->frames[top], memo->levels[top]);
  noteFailedCall(memo, top - 1, memo->levels[top].height);
}

// The walk from (state, position, depth), with the walk's frames as its stack.
//
// It is the recursive formulation "try the edges of state from the head of its list; for each
// edge that can be passed, walk on from its target one level deeper; the first outcome other
// than no match is the result", unrolled. Entering a level checks the depth, the accept state
// and then the memo, and pushes a frame. Resuming takes the innermost frame's next edge; a frame
// whose edges are exhausted is popped, which is its call returning no match to the level above.
// Because any outcome other than no match is passed up at once through every level, it ends the
// whole walk here without unwinding the frames one by one.
const char16_t* walkLevels(Walk* walk, int32_t state, const char16_t* position, int32_t depth) {
  const MatchContext* context = walk->context;
  const Automaton* automaton = context->automaton;
  CaptureSpan* captures = context->captures;
  MatchFrame* frames = walk->frames;
  const int32_t depthLimit = walk->options->depthLimit;
  FailureMemo* memo = walk->memoOn ? &walk->memo : nullptr;
  if (memo) memo->trackedFrom = 0;
  int32_t top = -1;  // index of the innermost pending frame
  for (;;) {
    // Enter a level. A depth beyond the limit ends the walk from this start position at once,
    // even on the accept state, and no further edge is tried at any level.
    if (++walk->steps == walk->switchStep) {
      considerMemo(walk, top);
      if (walk->memoOn) memo = &walk->memo;
    }
    if (depth > depthLimit) return DepthExceeded;
    if (state == automaton->acceptState) {
      if (automaton->lineEndFlag != 1 || *position == 0 || isLineBreak(*position)) return position;
      if (memo) noteFailedCall(memo, top, 0);
    } else if (const int32_t* record = memo ? findFailure(memo, state, position) : nullptr) {
      ++walk->counts.memoHits;
      if (int64_t{depth} + record[0] > depthLimit) return DepthExceeded;
      replayFailure(memo, captures, record);
      noteFailedCall(memo, top, record[0]);
    } else {
      frames[++top] = MatchFrame{state, depth, position, automaton->transitions[state]};
      if (memo) memo->levels[top] = LevelRecord{memo->writes, 0};
    }

    // Resume the innermost level with its next passable edge; pop the exhausted ones.
    for (;;) {
      if (top < 0) return nullptr;
      MatchFrame& frame = frames[top];
      const Transition* edge = frame.nextEdge;
      if (!edge) {
        if (memo) closeLevel(walk, top);
        --top;
        continue;
      }
      frame.nextEdge = edge->next;
      if (edge->epsilon == -1) {
        // Group positions are written on every path tried and deliberately never restored when
        // the path fails: a slot keeps the last start and the last end written during the walk
        // from this start position, which may come from abandoned paths. Callers see exactly
        // these values; restoring them would change which group texts they get.
        if (captures && (edge->kind == NodeKind::GroupOpen || edge->kind == NodeKind::GroupClose)) {
          int32_t field = 2 * int32_t(edge->payload) + (edge->kind == NodeKind::GroupClose ? 1 : 0);
          captureField(captures, field) = frame.position;
          if (memo) memo->lastWrite[field] = ++memo->writes;
        }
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

// One start position of the walk; its levels count towards the walk's steps.
const char16_t* walkFrom(Walk* walk, int32_t state, const char16_t* position, int32_t depth) {
  walk->steps = 0;
  const char16_t* result = walkLevels(walk, state, position, depth);
  walk->counts.steps += walk->steps;
  return result;
}

void finishWalk(Walk* walk, WalkCounts* counts) {
  if (walk->memoOn) closeMemo(&walk->memo);
  if (counts) *counts = walk->counts;
}

}  // namespace

const char16_t* matchAt(const MatchContext* context, int32_t state, const char16_t* position, int32_t depth) {
  return matchAtWith(context, state, position, depth, DefaultWalkOptions, nullptr);
}

// Runs with a frame block of its own; when none can be had, the answer is no match. The memo,
// if the walk switches it on, covers the text from position on.
const char16_t* matchAtWith(const MatchContext* context, int32_t state, const char16_t* position, int32_t depth,
                            const WalkOptions& options, WalkCounts* counts) {
  int32_t frameCount = framesNeeded(depth, options.depthLimit);
  MatchFrame* frames = allocateFrames(frameCount);
  if (!frames) {
    if (counts) *counts = WalkCounts{};
    return nullptr;
  }
  Walk walk = startWalk(context, &options, frames, frameCount, position);
  const char16_t* result = walkFrom(&walk, state, position, depth);
  finishWalk(&walk, counts);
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

int32_t searchText(const Automaton* automaton, const char16_t* text, CaptureSpan** captures, uint32_t flags) {
  return searchTextWith(automaton, text, captures, flags, DefaultWalkOptions, nullptr);
}

// Allocates the capture array, which is cleared before each start position, and the frame block
// of the walk, once each; if either cannot be had, nothing matches. The memo, when the walk
// switches it on, is allocated once more and serves every later start position.
int32_t searchTextWith(const Automaton* automaton, const char16_t* text, CaptureSpan** captures, uint32_t flags,
                       const WalkOptions& options, WalkCounts* counts) {
  if (counts) *counts = WalkCounts{};
  if (!automaton || !text) return 0;
  int32_t slotCount = automaton->slotCount;
  auto* spans = static_cast<CaptureSpan*>(LocalAlloc(LPTR, size_t(slotCount) * sizeof(CaptureSpan)));
  if (!spans) return 0;
  int32_t frameCount = framesNeeded(0, options.depthLimit);
  MatchFrame* frames = allocateFrames(frameCount);
  if (!frames) {
    LocalFree(spans);
    return 0;
  }

  MatchContext context{automaton, spans, flags};
  Walk walk = startWalk(&context, &options, frames, frameCount, text);
  int32_t result = 0;
  const char16_t* start = text;
  while (*start != 0) {
    std::fill(spans, spans + slotCount, CaptureSpan{nullptr, nullptr});
    const char16_t* end = walkFrom(&walk, automaton->startState, start, 0);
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

  finishWalk(&walk, counts);
  LocalFree(frames);
  if (result == 0) LocalFree(spans);
  return result;
}
