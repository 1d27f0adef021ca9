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
#include <bit>
#include <limits>
#include <new>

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

// What the failure memo keeps about each pending level.
struct LevelRecord {
  uint64_t writeMark;  // the memo's write count when the level was entered
  int32_t height;      // the deepest level reached below it so far, relative; 0: none yet
};

// Levels are pushed only at depths up to depthLimit, so a walk that starts at depth needs
// depthLimit + 1 - depth frames, and at least one.
int32_t framesNeeded(int32_t depth, int32_t depthLimit) {
  return int32_t(std::max<int64_t>(int64_t{depthLimit} + 1 - depth, 1));
}

// The frame block holds frameCount frames and, behind them, as many level records for the
// failure memo, which the plain walk never touches: a memo that switches on needs no block of
// that size of its own, which would cost an ordinary line that merely backtracks a little more
// than its whole search.
MatchFrame* allocateFrames(int32_t frameCount) {
  return static_cast<MatchFrame*>(
      LocalAlloc(LMEM_FIXED, size_t(frameCount) * (sizeof(MatchFrame) + sizeof(LevelRecord))));
}

LevelRecord* levelRecords(MatchFrame* frames, int32_t frameCount) {
  return reinterpret_cast<LevelRecord*>(frames + frameCount);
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
// reaches the same height above its own level. The memo notes a pair when its walk has
// completed with no match, never when it is entered: an empty loop that re-enters a pair still
// in progress must go on down to the depth limit exactly as before. The first time it keeps only
// the height; most pairs are never entered again. The second time it keeps a record: the height
// and the last value written to each capture field during the walk (start and end apart: a
// failed pass often writes only a group's start).
//
// A pair known to fail, entered at depth d, answers DepthExceeded when d + height passes the
// depth limit: the walk would have reached that level before finishing. Otherwise a recorded
// pair answers no match after writing its recorded values, and a pair that failed once is walked
// again, to be recorded. On DepthExceeded the fields that the walk would have written before it
// stopped are not written; a search clears the captures at its next start position, so no
// caller of searchText sees the difference.
//
// Only states with a choice of edges are noted: from a state with one edge the walk goes
// straight on, and such a chain is shorter than the automaton, so repeated work can only come
// from re-entering choices. The memo switches on once the walk from one start position has
// entered more than memoStepsPerPair levels per (state, position) pair it can reach, so that
// typical texts never pay for it; that walk then starts over with the memo, so that the walk of
// every level is observed whole. From then on each choice is walked at most twice at each
// position, so the search costs a few levels per pair instead of a power of the text length.
// If the memo cannot be had, the plain walk goes on.
//
// Memory, bounded by memoByteLimit. A walk from one start position reaches at most depthLimit
// positions past it, so the table holds one column per reachable position, reused round a ring
// as the start position moves on: at most (choice states) * (depthLimit + 1) entries of 4 bytes
// however long the text, 0.5 MB for the item line pattern. Records take 1 + (fields written)
// int32 units each, in chunks taken as needed. Forgetting what the memo knows is always safe (a
// pair is walked again and noted again alike): when no further chunk is allowed or can be had,
// the memo forgets everything and goes on from its first chunk.

// Records are kept in chunks of this many int32 units (16 KiB); no record straddles two.
constexpr int32_t ChunkShift = 12;
constexpr size_t ChunkUnits = size_t{1} << ChunkShift;

struct FailureMemo {
  int32_t* rowOf;           // per state: its row of the table, or -1 for a state without a choice
  int32_t rows;             // states with a choice: entries per column
  int64_t columns;          // positions the table holds at once: all a walk can reach
  const char16_t* origin;   // the position held in column 0; later ones wrap after columns
  const char16_t* start;    // the current start position: no walk reaches a position before it
  int32_t* table;           // per pair, at column * rows + row: 0 when nothing is known of it,
                            // -(height + 1) when it failed once, 1 + where its record begins
                            // when it has a record
  int32_t** chunks;         // records: the height with the write count above it, then per field
                            // written its value, as an offset from the pair's position, with the
                            // field number above it; each value in the low valueBits bits
  size_t chunkCount;        // chunks allocated
  size_t chunkLimit;        // chunks the byte limit allows; at least 1
  size_t recordsEnd;        // where the next record begins, in int32 units over all chunks
  int32_t valueBits;        // bits of a height or an offset in a record: both are below frameCount
  uint64_t* lastWrite;      // per capture field: the write count at its last write, 0 for none
  uint64_t writes;          // capture writes since the memo switched on, replayed ones included
  size_t bytes;             // local-heap bytes held
};

// One search's walk: what lasts from one start position to the next.
struct Walk {
  const MatchContext* context;
  const WalkOptions* options;
  MatchFrame* frames;      // frameCount levels: as many as the depths from the first level's on
  LevelRecord* levels;     // frameCount records, one per frame; meaningful while the memo is on
  int32_t frameCount;
  const char16_t* base;    // where the search's text begins
  int64_t columns;         // positions a walk can reach, as far as the text has been measured:
                           // the text's (terminator included), but at most frameCount
  bool columnsKnown;       // whether columns is all of them
  int64_t steps;           // levels entered by the walk from the current start position; a walk
                           // that starts over with the memo counts afresh
  int64_t switchStep;      // the level (from 1 at each start position) before which the walk
                           // pauses to consider the memo, or Never
  bool memoOn;             // whether memo is live
  FailureMemo memo;
  WalkCounts counts;
};

// The plain walk first pauses to consider the memo at the threshold of a text of this many
// positions. A shorter text thus counts as this long: its walk is cheap either way, and not worth
// a pause for measuring the text.
constexpr int64_t ColumnsBeforeMeasuring = 16;

// memoStepsPerPair for each state at columns positions, saturated; at least 0.
int64_t switchThreshold(const Walk* walk, int64_t columns) {
  double steps = walk->options->memoStepsPerPair * double(walk->context->automaton->stateCount) * double(columns);
  return steps < double(Never / 2) ? int64_t(std::max(steps, 0.0)) : Never / 2;
}

// Sets up every field but memo, which is filled in when it switches on.
void startWalk(Walk* walk, const MatchContext* context, const WalkOptions* options, MatchFrame* frames,
               int32_t frameCount, const char16_t* base) {
  walk->context = context;
  walk->options = options;
  walk->frames = frames;
  walk->levels = levelRecords(frames, frameCount);
  walk->frameCount = frameCount;
  walk->base = base;
  walk->columns = 0;
  walk->columnsKnown = false;
  walk->steps = 0;
  walk->memoOn = false;
  walk->counts = WalkCounts{};
  walk->switchStep = options->failureMemo ? switchThreshold(walk, ColumnsBeforeMeasuring) + 1 : Never;
}

void closeMemo(FailureMemo* memo) {
  for (size_t n = 0; n < memo->chunkCount; ++n) LocalFree(memo->chunks[n]);
  LocalFree(memo->chunks);
  LocalFree(memo->table);
  LocalFree(memo->rowOf);
  LocalFree(memo->lastWrite);
}

void noteMemoBytes(Walk* walk) { walk->counts.memoBytes = std::max(walk->counts.memoBytes, walk->memo.bytes); }

// Allocates the memo for walks from start on, with its first chunk, all or nothing; false when it
// would pass the byte limit or a block cannot be had.
bool openMemo(Walk* walk, const char16_t* start) {
  const Automaton* automaton = walk->context->automaton;
  size_t stateCount = size_t(automaton->stateCount);
  size_t fieldCount = 2 * size_t(automaton->slotCount);
  // A record must fit in a chunk, and a field number above a value in an int32.
  int32_t valueBits = std::bit_width(uint32_t(walk->frameCount));
  if (1 + fieldCount > ChunkUnits || (uint64_t{fieldCount} << valueBits) > uint64_t{std::numeric_limits<int32_t>::max()}) {
    return false;
  }

  FailureMemo memo{};
  memo.columns = walk->columns;
  memo.origin = start;
  memo.start = start;
  memo.valueBits = valueBits;
  memo.rowOf = static_cast<int32_t*>(LocalAlloc(LMEM_FIXED, stateCount * sizeof(int32_t)));
  if (!memo.rowOf) return false;
  for (size_t state = 0; state < stateCount; ++state) {
    const Transition* edges = automaton->transitions[state];
    bool choice = int32_t(state) != automaton->acceptState && edges && edges->next;
    memo.rowOf[state] = choice ? memo.rows++ : -1;
  }

  size_t byteLimit = std::min<size_t>(walk->options->memoByteLimit, size_t{std::numeric_limits<int32_t>::max()});
  size_t entries = size_t(memo.columns) * size_t(memo.rows);
  size_t fixedBytes = stateCount * sizeof(int32_t) + entries * sizeof(int32_t) + fieldCount * sizeof(uint64_t);
  size_t chunkBytes = ChunkUnits * sizeof(int32_t) + sizeof(int32_t*);  // a chunk and its pointer
  memo.chunkLimit = fixedBytes < byteLimit ? (byteLimit - fixedBytes) / chunkBytes : 0;
  if (memo.chunkLimit == 0) {
    LocalFree(memo.rowOf);
    return false;
  }
  memo.table = static_cast<int32_t*>(LocalAlloc(LPTR, entries * sizeof(int32_t)));
  memo.chunks = static_cast<int32_t**>(LocalAlloc(LMEM_FIXED, memo.chunkLimit * sizeof(int32_t*)));
  memo.lastWrite = static_cast<uint64_t*>(LocalAlloc(LPTR, fieldCount * sizeof(uint64_t)));
  auto* firstChunk = static_cast<int32_t*>(LocalAlloc(LMEM_FIXED, ChunkUnits * sizeof(int32_t)));
  if (!memo.table || !memo.chunks || !memo.lastWrite || !firstChunk) {
    closeMemo(&memo);
    LocalFree(firstChunk);
    return false;
  }
  memo.chunks[0] = firstChunk;
  memo.chunkCount = 1;
  memo.bytes = fixedBytes + memo.chunkLimit * sizeof(int32_t*) + ChunkUnits * sizeof(int32_t);
  walk->memo = memo;
  noteMemoBytes(walk);
  return true;
}

// Measures the text from base on, where the last measure stopped, until columns reaches limit
// (at most frameCount) or the terminator.
void measureColumns(Walk* walk, int64_t limit) {
  limit = std::min<int64_t>(limit, walk->frameCount);
  while (!walk->columnsKnown && walk->columns < limit) {
    bool terminator = walk->base[walk->columns] == 0;
    ++walk->columns;
    walk->columnsKnown = terminator || walk->columns == walk->frameCount;
  }
}

// Called when the plain walk from start is about to enter level switchStep: puts the switch off
// if the threshold has not been passed yet, else switches the memo on. The text is measured only
// as far as it takes to tell, doubling the reach each time, so that measuring a long text never
// costs more than the walk has. A memo that cannot be had is not tried again in this search.
void considerMemo(Walk* walk, const char16_t* start) {
  for (;;) {
    // The threshold of the columns measured so far: the real one is at least this.
    int64_t threshold = switchThreshold(walk, std::max<int64_t>(walk->columns, 1));
    if (walk->steps < threshold) {
      walk->switchStep = threshold + 1;
      return;
    }
    if (walk->columnsKnown) break;
    measureColumns(walk, 2 * walk->columns + 1);
  }
  walk->switchStep = Never;
  walk->memoOn = openMemo(walk, start);
}

// The walk moves on to start: the columns of the positions passed over now hold the positions
// one ring further on, so their records are dropped.
void moveMemoStart(FailureMemo* memo, const char16_t* start) {
  int64_t passed = std::min<int64_t>(start - memo->start, memo->columns);
  int64_t column = memo->start - memo->origin;
  for (int64_t n = 0; n < passed; ++n) {
    std::fill_n(memo->table + column * memo->rows, memo->rows, 0);
    if (++column == memo->columns) column = 0;
  }
  memo->start = start;
  memo->origin += (start - memo->origin) / memo->columns * memo->columns;
}

// The table entry of a pair whose state has a choice. A position that a walk from memo->start
// can reach lies less than columns past the start, which lies less than columns past the origin.
int32_t& tableEntry(FailureMemo* memo, int32_t row, const char16_t* position) {
  int64_t column = position - memo->origin;
  if (column >= memo->columns) column -= memo->columns;
  return memo->table[column * memo->rows + row];
}

// The record that a positive table entry points to.
const int32_t* recordAt(const FailureMemo* memo, int32_t entry) {
  size_t unit = size_t(entry) - 1;
  return memo->chunks[unit >> ChunkShift] + (unit & (ChunkUnits - 1));
}

// Room for a record of units int32 units where the next record begins, moving on to the next
// chunk when the current one has not enough room left; null when no further chunk is allowed or
// can be had.
int32_t* reserveRecord(Walk* walk, size_t units) {
  FailureMemo& memo = walk->memo;
  size_t offset = memo.recordsEnd & (ChunkUnits - 1);
  if (offset + units > ChunkUnits) memo.recordsEnd += ChunkUnits - offset;
  size_t chunk = memo.recordsEnd >> ChunkShift;
  if (chunk == memo.chunkCount) {
    if (chunk == memo.chunkLimit) return nullptr;
    memo.chunks[chunk] = static_cast<int32_t*>(LocalAlloc(LMEM_FIXED, ChunkUnits * sizeof(int32_t)));
    if (!memo.chunks[chunk]) return nullptr;
    ++memo.chunkCount;
    memo.bytes += ChunkUnits * sizeof(int32_t);
    noteMemoBytes(walk);
  }
  return memo.chunks[chunk] + (memo.recordsEnd & (ChunkUnits - 1));
}

// Notes that the walk of frame, whose state has the given row, completed with no match: the first
// time only its height, in the table; the second time a whole record. When no room is left for
// the record, the memo forgets all it knows and starts over in its first chunk.
void recordFailure(Walk* walk, int32_t row, const MatchFrame& frame, const LevelRecord& level) {
  FailureMemo& memo = walk->memo;
  int32_t& entry = tableEntry(&memo, row, frame.position);
  if (entry == 0) {
    entry = -(level.height + 1);
    return;
  }
  CaptureSpan* captures = walk->context->captures;
  int32_t fieldCount = captures ? 2 * walk->context->automaton->slotCount : 0;
  int32_t* record = reserveRecord(walk, 1 + size_t(fieldCount));
  if (!record) {
    std::fill_n(memo.table, size_t(memo.columns) * size_t(memo.rows), 0);
    memo.recordsEnd = 0;
    ++walk->counts.memoResets;
    record = memo.chunks[0];
  }
  int32_t written = 0;
  for (int32_t field = 0; field < fieldCount; ++field) {
    if (memo.lastWrite[field] <= level.writeMark) continue;  // not written during this walk
    int32_t offset = int32_t(captureField(captures, field) - frame.position);
    record[++written] = field << memo.valueBits | offset;
  }
  record[0] = written << memo.valueBits | level.height;
  entry = int32_t(memo.recordsEnd + 1);
  memo.recordsEnd += 1 + size_t(written);
  ++walk->counts.memoRecords;
}

int32_t lowValue(const FailureMemo* memo, int32_t unit) { return unit & ((1 << memo->valueBits) - 1); }

// The height that a recorded pair's walk reached above its own level.
int32_t recordedHeight(const FailureMemo* memo, const int32_t* record) { return lowValue(memo, record[0]); }

// Writes the capture values of the record of a pair at position, as its walk would have.
void replayFailure(FailureMemo* memo, CaptureSpan* captures, const char16_t* position, const int32_t* record) {
  int32_t written = record[0] >> memo->valueBits;
  for (int32_t n = 1; n <= written; ++n) {
    int32_t field = record[n] >> memo->valueBits;
    captureField(captures, field) = position + lowValue(memo, record[n]);
    memo->lastWrite[field] = ++memo->writes;
  }
}

// A call one level below the frame at parent (-1: none) returned no match after reaching height
// levels above itself; the parent's height counts it.
void noteFailedCall(Walk* walk, int32_t parent, int32_t height) {
  if (parent < 0) return;
  LevelRecord& level = walk->levels[parent];
  level.height = std::max(level.height, height + 1);
}

// What the memo makes of a level about to be entered.
enum class MemoAnswer { Walk, NoMatch, DepthExceeded };

// Consults the memo on entering (state, position) at depth below the frame at top. A recorded
// pair answers DepthExceeded when its height passes the limit, else no match, after writing its
// recorded captures and counting its height for the parent. A pair that failed once answers
// DepthExceeded likewise, else it is walked again, to be recorded whole. Any other is walked.
MemoAnswer consultMemo(Walk* walk, int32_t top, int32_t state, const char16_t* position, int32_t depth) {
  FailureMemo* memo = &walk->memo;
  int32_t row = memo->rowOf[state];
  if (row < 0) return MemoAnswer::Walk;
  int32_t entry = tableEntry(memo, row, position);
  if (entry == 0) return MemoAnswer::Walk;
  const int32_t* record = entry > 0 ? recordAt(memo, entry) : nullptr;
  int32_t height = record ? recordedHeight(memo, record) : -entry - 1;
  if (int64_t{depth} + height > walk->options->depthLimit) {
    ++walk->counts.memoHits;
    return MemoAnswer::DepthExceeded;
  }
  if (!record) return MemoAnswer::Walk;
  ++walk->counts.memoHits;
  replayFailure(memo, walk->context->captures, position, record);
  noteFailedCall(walk, top, height);
  return MemoAnswer::NoMatch;
}

// The frame at top has tried all its edges: it is recorded when its state has a choice, and its
// height counts for its parent.
void closeLevel(Walk* walk, int32_t top) {
  const MatchFrame& frame = walk->frames[top];
  const LevelRecord& level = walk->levels[top];
  int32_t row = walk->memo.rowOf[frame.state];
  if (row >= 0) recordFailure(walk, row, frame, level);
  noteFailedCall(walk, top - 1, level.height);
}

// A level about to be entered, with the frames pending below it: where a walk begins, and where
// a plain walk that paused to consider the memo resumes.
struct EnteringLevel {
  int32_t state;
  const char16_t* position;
  int32_t depth;
  int32_t top;  // index of the innermost pending frame; -1: none
};

// What walkLevels returns, besides its three outcomes, when it pauses before level switchStep.
const char16_t* const Paused = reinterpret_cast<const char16_t*>(intptr_t{-2});

// The walk from the level at, with the walk's frames as its stack, plain or with the memo.
//
// It is the recursive formulation "try the edges of state from the head of its list; for each
// edge that can be passed, walk on from its target one level deeper; the first outcome other
// than no match is the result", unrolled. Entering a level checks the depth, the accept state
// and then the memo, and pushes a frame. Resuming takes the innermost frame's next edge; a frame
// whose edges are exhausted is popped, which is its call returning no match to the level above.
// Because any outcome other than no match is passed up at once through every level, it ends the
// whole walk here without unwinding the frames one by one. The plain walk is built apart, so
// that it pays nothing for the memo but a count of levels; before entering level switchStep it
// returns Paused, with that level in at.
template <bool WithMemo>
[[gnu::noinline]] const char16_t* walkLevels(Walk* walk, EnteringLevel* at) {
  const MatchContext* context = walk->context;
  const Automaton* automaton = context->automaton;
  CaptureSpan* captures = context->captures;
  MatchFrame* frames = walk->frames;
  FailureMemo* memo = &walk->memo;
  const int32_t depthLimit = walk->options->depthLimit;
  int32_t state = at->state;
  const char16_t* position = at->position;
  int32_t depth = at->depth;
  int32_t top = at->top;
  // Levels to enter until level switchStep; walk->steps is brought up to date on the way out.
  int64_t stepsLeft = walk->switchStep - walk->steps;
  auto leave = [walk, &stepsLeft](const char16_t* result) {
    walk->steps = walk->switchStep - stepsLeft;
    return result;
  };
  for (;;) {
    if (--stepsLeft == 0) {
      ++stepsLeft;  // not entered yet
      *at = EnteringLevel{state, position, depth, top};
      return leave(Paused);
    }
    // Enter a level. A depth beyond the limit ends the walk from this start position at once,
    // even on the accept state, and no further edge is tried at any level.
    if (depth > depthLimit) return leave(DepthExceeded);
    if (state == automaton->acceptState) {
      if (automaton->lineEndFlag != 1 || *position == 0 || isLineBreak(*position)) return leave(position);
      if constexpr (WithMemo) noteFailedCall(walk, top, 0);
      if (top < 0) return leave(nullptr);  // the walk began at the accept state
    } else if (MemoAnswer answer = WithMemo ? consultMemo(walk, top, state, position, depth) : MemoAnswer::Walk;
               answer != MemoAnswer::Walk) {
      if (answer == MemoAnswer::DepthExceeded) return leave(DepthExceeded);
      if (top < 0) return leave(nullptr);  // the walk began at a pair known to fail
    } else {
      frames[++top] = MatchFrame{state, depth, position, automaton->transitions[state]};
      if constexpr (WithMemo) walk->levels[top] = LevelRecord{memo->writes, 0};
    }

    // Resume the innermost level with its next passable edge; pop the exhausted ones. Popping
    // the last one ends the walk with no match.
    for (;;) {
      MatchFrame& frame = frames[top];
      const Transition* edge = frame.nextEdge;
      if (!edge) {
        if constexpr (WithMemo) closeLevel(walk, top);
        if (--top < 0) return leave(nullptr);
        continue;
      }
      frame.nextEdge = edge->next;
      if (edge->epsilon == -1) {
        // Group positions are written on every path tried and deliberately never restored when
        // the path fails: a slot keeps the last start and the last end written during the walk
        // from this start position, which may come from abandoned paths. Callers see exactly
        // these values; restoring them would change which group texts they get.
        if (captures && edge->kind == NodeKind::GroupOpen) {
          captures[edge->payload].spanStart = frame.position;
          if constexpr (WithMemo) memo->lastWrite[2 * edge->payload] = ++memo->writes;
        }
        if (captures && edge->kind == NodeKind::GroupClose) {
          captures[edge->payload].spanEnd = frame.position;
          if constexpr (WithMemo) memo->lastWrite[2 * edge->payload + 1] = ++memo->writes;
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

// The walk from one start position. The plain walk runs until it pauses before level
// switchStep, and the memo is considered. Not switched on, the plain walk resumes where it
// paused. Switched on, the walk starts over from start with the memo, so that every level is
// recorded. The new walk writes again every capture field that the paused one wrote, and leaves
// in each the value an uninterrupted walk would, so the fresh start leaves no trace.
const char16_t* walkFrom(Walk* walk, int32_t state, const char16_t* start, int32_t depth) {
  if (walk->memoOn) moveMemoStart(&walk->memo, start);
  EnteringLevel at{state, start, depth, -1};
  walk->steps = 0;
  const char16_t* result;
  for (;;) {
    result = walk->memoOn ? walkLevels<true>(walk, &at) : walkLevels<false>(walk, &at);
    if (result != Paused) break;
    considerMemo(walk, start);
    if (walk->memoOn) {
      walk->counts.steps += walk->steps;
      walk->steps = 0;
      at = EnteringLevel{state, start, depth, -1};
    }
  }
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
  Walk walk;
  startWalk(&walk, context, &options, frames, frameCount, position);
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
// of the walk, once each. If either cannot be had, it throws std::bad_alloc as the ordinary
// allocator would: a search that could not run must not answer like a text that does not match,
// or the option reader would stop early and take the options it did not read for the item line.
// The memo's blocks, when the walk switches it on, are allocated then and serve every later
// start position; without them the walk carries on plain.
int32_t searchTextWith(const Automaton* automaton, const char16_t* text, CaptureSpan** captures, uint32_t flags,
                       const WalkOptions& options, WalkCounts* counts) {
  if (counts) *counts = WalkCounts{};
  if (!automaton || !text) return 0;
  int32_t slotCount = automaton->slotCount;
  auto* spans = static_cast<CaptureSpan*>(LocalAlloc(LPTR, size_t(slotCount) * sizeof(CaptureSpan)));
  if (!spans) throw std::bad_alloc();
  int32_t frameCount = framesNeeded(0, options.depthLimit);
  MatchFrame* frames = allocateFrames(frameCount);
  if (!frames) {
    LocalFree(spans);
    throw std::bad_alloc();
  }

  MatchContext context{automaton, spans, flags};
  Walk walk;
  startWalk(&walk, &context, &options, frames, frameCount, text);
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
