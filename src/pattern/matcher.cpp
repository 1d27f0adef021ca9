// Runs the walk and the search: the walk depth first in edge order on frames of its own, the
// switch to the failure memo and the start filter, the start positions, and matchClass.
//
// The walk keeps its pending levels in a block of the local heap that grows as the walk goes
// deeper, not on the machine stack, so 12000 levels need no more machine stack than one. A walk
// that runs long switches on the failure memo (failure_memo.h); a search that runs long builds the
// start filter (start_filter.h).

#include "pattern/matcher.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <new>

#include "pattern/char_class.h"
#include "pattern/edge_test.h"
#include "pattern/failure_memo.h"
#include "pattern/start_filter.h"
#include "pattern/tokenizer.h"
#include "platform/local_heap.h"
#include "platform/wide_string.h"

namespace {

constexpr int64_t Never = std::numeric_limits<int64_t>::max() / 4;

// One pending level of the walk: a state whose remaining edges are still to be tried at one
// position. It stands for one call of the recursive formulation (walk from state at position)
// that has not returned. The plain walk keeps no level whose last edge it is passing (that call
// can only pass a no-match on), and keeps a run through a greedy loop (GreedyRunState) as one
// frame: its levels differ only in position (one further each) and depth (two deeper each), and
// each has only the loop's exit left to try.
struct MatchFrame {
  const char16_t* position;    // the level's position; of a run, that of its first level
  const Transition* nextEdge;  // the edge to try next, or null when all were tried; of a run,
                               // the loop's exit
  int32_t state;               // the level's state; never the accept state
  int32_t depth;               // the level's depth; of a run, that of its first level
  int32_t runLevels;           // a run: its levels after the first, still pending; else OneLevel
};

// The runLevels of a frame that stands for one level, not a run.
constexpr int32_t OneLevel = -1;
// The index of the innermost pending frame when none is pending.
constexpr int32_t NoFrame = -1;

// What the failure memo's walk keeps about each pending level.
struct LevelRecord {
  uint64_t writeMark;  // the memo's write count when the level was entered
  int32_t height;      // the deepest level reached below it so far, relative; 0: none yet
};

// Levels are pushed only at depths up to depthLimit, so a walk that starts at depth needs at most
// depthLimit + 1 - depth frames, and at least one.
int32_t framesNeeded(int32_t depth, int32_t depthLimit) {
  return int32_t(std::max<int64_t>(int64_t{depthLimit} + 1 - depth, 1));
}

// A walk's first frame block: enough for any accepted item line or option; deeper walks double it.
constexpr int32_t FirstFrames = 64;

// The other outcomes of a walk, besides a position, null and DepthExceeded: it paused before
// level switchStep; it could not get a larger frame block.
const char16_t* const Paused = reinterpret_cast<const char16_t*>(intptr_t{-2});
const char16_t* const OutOfFrames = reinterpret_cast<const char16_t*>(intptr_t{-3});

// A level about to be entered, with the frames pending below it: where a walk begins, and where
// a plain walk that paused resumes.
struct EnteringLevel {
  int32_t state;
  const char16_t* position;
  int32_t depth;
  int32_t top;  // index of the innermost pending frame, or NoFrame
};

// One search's walk: what lasts from one start position to the next.
struct Walk {
  const MatchContext* context;
  const WalkOptions* options;
  MatchFrame* frames;   // capacity frames, then capacity level records, in one block
  LevelRecord* levels;  // one per frame; meaningful while the memo is on
  int32_t capacity;
  int32_t frameLimit;    // the most frames a walk can need
  const char16_t* base;  // where the search's text begins
  int64_t columns;       // positions a walk can reach, as far as the text has been measured:
                         // the text's (terminator included), but at most frameLimit
  bool columnsKnown;     // whether columns is all of them
  int64_t steps;         // levels entered by the walk from the current start position; a walk
                         // that starts over with the memo counts afresh
  int64_t switchStep;    // the level (from 1 at each start position) before which the walk
                         // pauses, the sooner of the two below
  int64_t memoStep;      // the level before which the memo is considered, or Never
  bool memoOn;           // whether memo is live
  FailureMemo memo;
  bool filterWanted;           // a search that may build the start filter
  int64_t filterStep;          // the search's levels (all start positions) at which the filter is
                               // considered, or Never
  const char16_t* textEnd;     // the search's terminating zero, once measured, else null
  const char16_t* measuredTo;  // how far the text has been measured for the filter
  StartFilter filter;          // mayMatch null until built
  WalkCounts counts;
};

LevelRecord* levelsOf(MatchFrame* frames, int32_t capacity) {
  return reinterpret_cast<LevelRecord*>(frames + capacity);
}

MatchFrame* allocateFrames(int32_t capacity) {
  return static_cast<MatchFrame*>(
      LocalAlloc(LMEM_FIXED, size_t(capacity) * (sizeof(MatchFrame) + sizeof(LevelRecord))));
}

// Doubles the frame block, keeping every frame and level record; false when no block is left.
bool growFrames(Walk* walk) {
  int32_t capacity = int32_t(std::min<int64_t>(int64_t{walk->capacity} * 2, walk->frameLimit));
  if (capacity <= walk->capacity) capacity = walk->capacity + 1;
  MatchFrame* frames = allocateFrames(capacity);
  if (!frames) return false;
  std::copy_n(walk->frames, walk->capacity, frames);
  std::copy_n(walk->levels, walk->capacity, levelsOf(frames, capacity));
  LocalFree(walk->frames);
  walk->frames = frames;
  walk->levels = levelsOf(frames, capacity);
  walk->capacity = capacity;
  ++walk->counts.frameBlocks;
  return true;
}

// The plain walk first pauses to consider the memo at the threshold of a text of this many
// positions. A shorter text thus counts as this long: its walk is cheap either way, and not worth
// a pause for measuring the text.
constexpr int64_t ColumnsBeforeMeasuring = 16;

// memoStepsPerPair for each state at columns positions, saturated; at least 0.
int64_t switchThreshold(const Walk* walk, int64_t columns) {
  double steps = walk->options->memoStepsPerPair * double(walk->context->automaton->stateCount) * double(columns);
  return steps < double(Never / 2) ? int64_t(std::max(steps, 0.0)) : Never / 2;
}

// Sets up the walk with its first frame block; false when the block cannot be had.
bool openWalk(Walk* walk, const MatchContext* context, const WalkOptions* options, int32_t frameLimit,
              const char16_t* base) {
  *walk = Walk{};
  walk->context = context;
  walk->options = options;
  walk->frameLimit = frameLimit;
  walk->capacity = std::min(frameLimit, FirstFrames);
  walk->frames = allocateFrames(walk->capacity);
  if (!walk->frames) return false;
  walk->levels = levelsOf(walk->frames, walk->capacity);
  walk->counts.frameBlocks = 1;
  walk->base = base;
  walk->memoStep = options->failureMemo ? switchThreshold(walk, ColumnsBeforeMeasuring) + 1 : Never;
  walk->filterStep = Never;
  return true;
}

void closeWalk(Walk* walk, WalkCounts* counts) {
  if (walk->memoOn) {
    walk->counts.memoHits = walk->memo.counts.hits;
    walk->counts.memoRecords = walk->memo.counts.records;
    walk->counts.memoResets = walk->memo.counts.resets;
    closeMemo(&walk->memo);
  }
  walk->counts.memoBytes = walk->memo.counts.bytes;
  walk->counts.filterBuilt = walk->filter.mayMatch != nullptr;
  freeStartFilter(&walk->filter);
  LocalFree(walk->frames);
  walk->frames = nullptr;
  if (counts) *counts = walk->counts;
}

// Measures the text from base on, where the last measure stopped, until columns reaches limit
// (at most frameLimit) or the terminator.
void measureColumns(Walk* walk, int64_t limit) {
  limit = std::min<int64_t>(limit, walk->frameLimit);
  while (!walk->columnsKnown && walk->columns < limit) {
    bool terminator = walk->base[walk->columns] == 0;
    ++walk->columns;
    walk->columnsKnown = terminator || walk->columns == walk->frameLimit;
  }
}

// Called when the walk from start has entered memoStep levels: puts the switch off if the
// threshold has not been passed yet, else switches the memo on. The text is measured only as far
// as it takes to tell, doubling the reach each time, so that measuring a long text never costs
// more than the walk has. A memo that cannot be had is not tried again in this search.
void considerMemo(Walk* walk, const char16_t* start) {
  for (;;) {
    // The threshold of the columns measured so far: the real one is at least this.
    int64_t threshold = switchThreshold(walk, std::max<int64_t>(walk->columns, 1));
    if (walk->steps < threshold) {
      walk->memoStep = threshold + 1;
      return;
    }
    if (walk->columnsKnown) break;
    measureColumns(walk, 2 * walk->columns + 1);
  }
  walk->memoStep = Never;
  walk->memoOn = openMemo(&walk->memo, walk->context->automaton, walk->columns, walk->frameLimit, start,
                          walk->options->memoByteLimit);
}

// Called when the search has entered filterStep levels, from start on: builds the filter over the
// rest of the text once the levels entered make up a quarter of its cost, else puts the next
// consideration off until they would. A filter that cannot be had is not tried again.
void considerFilter(Walk* walk, const char16_t* start, bool now) {
  const int64_t done = walk->counts.steps + walk->steps;
  const int64_t perUnit = startFilterCost(walk->context->automaton, 0);
  // The text is measured only as far as the levels entered pay for: a quarter of the filter's
  // cost over the units measured.
  if (!walk->textEnd) {
    if (!walk->measuredTo || walk->measuredTo < start) walk->measuredTo = start;
    const int64_t reach = now ? std::numeric_limits<int64_t>::max() : std::max<int64_t>(4 * done / perUnit, 1);
    const char16_t* measured = walk->measuredTo;
    while (*measured != 0 && measured - start < reach) ++measured;
    walk->measuredTo = measured;
    if (*measured != 0) {
      walk->filterStep = std::max<int64_t>(2 * done, done + 1);
      return;
    }
    walk->textEnd = measured;
  }
  const size_t length = size_t(walk->textEnd - start);
  const int64_t cost = startFilterCost(walk->context->automaton, length);
  if (!now && done < cost / 4) {
    walk->filterStep = cost / 4;
    return;
  }
  walk->filterStep = Never;
  buildStartFilter(&walk->filter, walk->context->automaton, walk->context->flags, start, length,
                   walk->options->depthLimit);
}

// The walk pauses at the sooner of the memo's and the filter's next consideration.
void setSwitchStep(Walk* walk) {
  int64_t filterAt = Never;
  if (walk->filterStep != Never) filterAt = std::max(walk->filterStep - walk->counts.steps, walk->steps + 2);
  walk->switchStep = std::min(walk->memoStep, filterAt);
}

// A call one level below the frame at parent (or NoFrame) returned no match after reaching height
// levels above itself; the parent's height counts it.
void noteFailedCall(Walk* walk, int32_t parent, int32_t height) {
  if (parent == NoFrame) return;
  LevelRecord& level = walk->levels[parent];
  level.height = std::max(level.height, height + 1);
}

// Pushes a pending frame above top, growing the block when it is full; false when it cannot grow.
// *frames is the caller's copy of walk->frames, moved with the block when it grows.
[[gnu::always_inline]] inline bool pushFrame(Walk* walk, MatchFrame** frames, int32_t* top, const MatchFrame& frame) {
  assert(frame.state != walk->context->automaton->acceptState);
  if (*top + 1 == walk->capacity) {
    if (!growFrames(walk)) return false;
    *frames = walk->frames;
  }
  (*frames)[++*top] = frame;
  return true;
}

// How the greedy step ended: at the loop's exit, where the walk goes on, or with the walk's end.
enum class RunEnd { AtExit, DepthExceeded, OutOfFrames };

// The greedy step: level is a GreedyRunState (automaton.h) being entered, body its first edge.
// Each character the body takes from level's position on is two levels, the state after the body
// and then this state again one position on; the run of them is taken at once and kept as one
// frame. AtExit: level has moved to the run's last level (one position further and two levels
// deeper per character), where only the loop's exit is left to try; the run's frame is pushed when
// the run is not empty (*frames as in pushFrame). DepthExceeded: the first of its levels beyond
// the limit was reached. stepsLeft counts the levels entered.
[[gnu::always_inline]] inline RunEnd takeGreedyRun(Walk* walk, const Transition* body, EnteringLevel* level,
                                                   MatchFrame** frames, int64_t* stepsLeft) {
  const Automaton* automaton = walk->context->automaton;
  const char16_t* position = level->position;
  // room: the characters whose two levels stay within the limit.
  const int64_t room = (int64_t{walk->options->depthLimit} - level->depth) / 2;
  int64_t taken = 0;
  if (body->kind == NodeKind::CharClass) {
    const CompiledClass* compiled = compiledClassOf(reinterpret_cast<const char16_t*>(body->payload));
    // The ASCII bits without the units no consuming edge takes here: the terminating zero, and CR
    // and LF when the automaton ends in "$".
    uint64_t low = compiled->ascii[0] & ~uint64_t{1};
    if (automaton->lineEndFlag == 1) low &= ~(uint64_t{1} << u'\n' | uint64_t{1} << u'\r');
    const uint64_t high = compiled->ascii[1];
    for (;; ++taken) {
      const char16_t c = position[taken];
      const bool takes = c < 64 ? (low >> c) & 1 : c < 128 ? (high >> (c - 64)) & 1 : c != 0 && classHolds(compiled, c);
      if (!takes) break;
      if (taken == room) {
        *stepsLeft -= 2 * taken + 1;
        return RunEnd::DepthExceeded;
      }
    }
  } else {
    while (edgeTakes(automaton, body, walk->context->flags, position[taken])) {
      if (taken == room) {
        *stepsLeft -= 2 * taken + 1;
        return RunEnd::DepthExceeded;
      }
      ++taken;
    }
  }
  *stepsLeft -= 2 * taken;
  if (taken > 0 && !pushFrame(walk, frames, &level->top,
                              MatchFrame{position, body->next, level->state, level->depth, int32_t(taken - 1)})) {
    return RunEnd::OutOfFrames;
  }
  level->position += taken;
  level->depth += int32_t(2 * taken);
  return RunEnd::AtExit;
}

// The recursive formulation "try the edges of state from the head of its list; for each edge that
// can be passed, walk on from its target one level deeper; the first outcome other than no match
// is the result", unrolled, without the memo. Any outcome other than no match is passed up at once
// through every level, so it ends the whole walk here without unwinding the frames. Before
// entering level switchStep it returns Paused, with that level in at.
//
// The loop's places:
//   (top of the loop)  enter the level (state, position, depth): pause, the depth limit, the
//                      accept state; a greedy run is taken in one go (takeGreedyRun) -> pass
//   tryEdges           from edge on, find the level's first edge that can be passed, else
//                      -> backtrack; push a frame for the edges left after it, if any
//   pass               pass edge: record a group position or consume the character, and enter
//                      its target one level deeper -> top of the loop
//   backtrack          resume the innermost frame: a run's next shorter level -> pass, an
//                      ordinary level's next edge -> tryEdges; none left ends in no match
[[gnu::noinline]] const char16_t* plainWalk(Walk* walk, EnteringLevel* at) {
  const Automaton* automaton = walk->context->automaton;
  CaptureSpan* captures = walk->context->captures;
  const uint32_t flags = walk->context->flags;
  Transition* const* heads = automaton->transitions;
  const uint8_t* shapes = automaton->stateShapes;
  const int32_t acceptState = automaton->acceptState;
  const bool lineEnd = automaton->lineEndFlag == 1;
  const int32_t depthLimit = walk->options->depthLimit;
  MatchFrame* frames = walk->frames;
  int32_t state = at->state;
  const char16_t* position = at->position;
  int32_t depth = at->depth;
  int32_t top = at->top;
  const Transition* edge = nullptr;
  // Levels to enter until level switchStep; walk->steps is brought up to date on the way out.
  int64_t stepsLeft = walk->switchStep - walk->steps;
  auto leave = [walk, &stepsLeft](const char16_t* result) {
    walk->steps = walk->switchStep - stepsLeft;
    return result;
  };
  for (;;) {
    // A depth beyond the limit ends the walk from this start position at once, even on the
    // accept state, and no further edge is tried at any level.
    if (--stepsLeft <= 0) {
      ++stepsLeft;  // not entered yet
      *at = EnteringLevel{state, position, depth, top};
      return leave(Paused);
    }
    if (depth > depthLimit) return leave(DepthExceeded);
    if (state == acceptState) {
      if (!lineEnd || *position == 0 || isLineBreak(*position)) return leave(position);
      goto backtrack;
    }
    edge = heads[state];
    if (shapes[state] == GreedyRunState) {
      EnteringLevel run{state, position, depth, top};
      const RunEnd end = takeGreedyRun(walk, edge, &run, &frames, &stepsLeft);
      if (end == RunEnd::DepthExceeded) return leave(DepthExceeded);
      if (end == RunEnd::OutOfFrames) return leave(OutOfFrames);
      position = run.position;
      depth = run.depth;
      top = run.top;
      edge = edge->next;  // the exit
      goto pass;
    }
  tryEdges:
    for (; edge != nullptr; edge = edge->next) {
      if (edge->epsilon == EpsilonEdge || edgeTakes(automaton, edge, flags, *position)) break;
    }
    if (edge == nullptr) goto backtrack;
    if (edge->next != nullptr &&
        !pushFrame(walk, &frames, &top, MatchFrame{position, edge->next, state, depth, OneLevel})) {
      return leave(OutOfFrames);
    }
  pass:
    if (edge->epsilon == EpsilonEdge) {
      // Group positions are written on every path tried and deliberately never restored when
      // the path fails: a slot keeps the last start and the last end written during the walk
      // from this start position, which may come from abandoned paths. Callers see exactly
      // these values; restoring them would change which group texts they get.
      if (captures && edge->kind == NodeKind::GroupOpen) captures[edge->payload].spanStart = position;
      if (captures && edge->kind == NodeKind::GroupClose) captures[edge->payload].spanEnd = position;
    } else {
      ++position;
    }
    state = edge->target;
    ++depth;
    continue;
  backtrack:
    if (top == NoFrame) return leave(nullptr);
    if (frames[top].runLevels != OneLevel) {
      MatchFrame& run = frames[top];
      position = run.position + run.runLevels;
      depth = run.depth + 2 * run.runLevels;
      edge = run.nextEdge;
      if (run.runLevels-- == 0) --top;
      goto pass;
    }
    position = frames[top].position;
    depth = frames[top].depth;
    state = frames[top].state;
    edge = frames[top].nextEdge;
    --top;
    goto tryEdges;
  }
}

// The same walk with the failure memo: every level has its frame, so that its height and its
// write mark are known when it fails. Entering a level asks the memo first; a level whose edges
// are exhausted is recorded and counts its height for its parent.
[[gnu::noinline]] const char16_t* memoWalk(Walk* walk, EnteringLevel* at) {
  const MatchContext* context = walk->context;
  const Automaton* automaton = context->automaton;
  CaptureSpan* captures = context->captures;
  FailureMemo* memo = &walk->memo;
  const int32_t depthLimit = walk->options->depthLimit;
  int32_t state = at->state;
  const char16_t* position = at->position;
  int32_t depth = at->depth;
  int32_t top = at->top;
  int64_t stepsLeft = walk->switchStep - walk->steps;
  auto leave = [walk, &stepsLeft](const char16_t* result) {
    walk->steps = walk->switchStep - stepsLeft;
    return result;
  };
  for (;;) {
    if (--stepsLeft <= 0) {
      ++stepsLeft;
      *at = EnteringLevel{state, position, depth, top};
      return leave(Paused);
    }
    if (depth > depthLimit) return leave(DepthExceeded);
    if (state == automaton->acceptState) {
      if (automaton->lineEndFlag != 1 || *position == 0 || isLineBreak(*position)) return leave(position);
      noteFailedCall(walk, top, 0);
      if (top == NoFrame) return leave(nullptr);  // the walk began at the accept state
    } else {
      int32_t height = 0;
      MemoAnswer answer = consultMemo(memo, state, position, depth, depthLimit, captures, &height);
      if (answer == MemoAnswer::DepthExceeded) return leave(DepthExceeded);
      if (answer == MemoAnswer::NoMatch) {
        noteFailedCall(walk, top, height);
        if (top == NoFrame) return leave(nullptr);  // the walk began at a pair known to fail
      } else {
        const MatchFrame entered{position, automaton->transitions[state], state, depth, OneLevel};
        if (!pushFrame(walk, &walk->frames, &top, entered)) return leave(OutOfFrames);
        walk->levels[top] = LevelRecord{memoWriteMark(memo), 0};
      }
    }

    // Resume the innermost level with its next passable edge; pop the exhausted ones. Popping
    // the last one ends the walk with no match.
    for (;;) {
      MatchFrame& frame = walk->frames[top];
      const Transition* edge = frame.nextEdge;
      if (!edge) {
        const LevelRecord& level = walk->levels[top];
        recordFailure(memo, frame.state, frame.position, level.height, level.writeMark, captures);
        noteFailedCall(walk, top - 1, level.height);
        if (--top == NoFrame) return leave(nullptr);
        continue;
      }
      frame.nextEdge = edge->next;
      if (edge->epsilon == EpsilonEdge) {
        if (captures && edge->kind == NodeKind::GroupOpen) {
          captures[edge->payload].spanStart = frame.position;
          noteCaptureWrite(memo, int32_t(2 * edge->payload));
        }
        if (captures && edge->kind == NodeKind::GroupClose) {
          captures[edge->payload].spanEnd = frame.position;
          noteCaptureWrite(memo, int32_t(2 * edge->payload + 1));
        }
        position = frame.position;
      } else if (edgeTakes(automaton, edge, context->flags, *frame.position)) {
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

// The walk from one start position. The walk runs until it pauses, and the filter and the memo
// are considered. A start position the filter rules out ends the walk with no match (searches
// only). The memo not switched on, the plain walk resumes where it paused. Switched on, the walk
// starts over from start with the memo, so that every level is recorded; the new walk writes
// again every capture field that the paused one wrote, and leaves in each the value an
// uninterrupted walk would, so the fresh start leaves no trace.
const char16_t* walkFrom(Walk* walk, int32_t state, const char16_t* start, int32_t depth) {
  if (walk->memoOn) moveMemoStart(&walk->memo, start);
  EnteringLevel at{state, start, depth, NoFrame};
  walk->steps = 0;
  const char16_t* result;
  for (;;) {
    setSwitchStep(walk);
    result = walk->memoOn ? memoWalk(walk, &at) : plainWalk(walk, &at);
    if (result != Paused) break;
    // The walk paused before entering its level steps + 1.
    if (walk->filterStep != Never && walk->counts.steps + walk->steps + 1 >= walk->filterStep) {
      considerFilter(walk, start, false);
      if (walk->filter.mayMatch && !startMayMatch(&walk->filter, start)) {
        ++walk->counts.filteredStarts;
        result = nullptr;
        break;
      }
    }
    if (walk->steps + 1 >= walk->memoStep) {
      considerMemo(walk, start);
      if (walk->memoOn) {
        walk->counts.steps += walk->steps;
        walk->steps = 0;
        at = EnteringLevel{state, start, depth, NoFrame};
      }
    }
  }
  walk->counts.steps += walk->steps;
  return result;
}

}  // namespace

const char16_t* matchAt(const MatchContext* context, int32_t state, const char16_t* position, int32_t depth) {
  return matchAtWith(context, state, position, depth, DefaultWalkOptions, nullptr);
}

// Runs with a frame block of its own; when none can be had, or it cannot grow, the answer is no
// match. The memo, if the walk switches it on, covers the text from position on. The start filter
// is for searches only: it cannot tell no match from DepthExceeded.
const char16_t* matchAtWith(const MatchContext* context, int32_t state, const char16_t* position, int32_t depth,
                            const WalkOptions& options, WalkCounts* counts) {
  assert(context != nullptr && context->automaton != nullptr && position != nullptr);
  assert(state >= 0 && state < context->automaton->stateCount);
  Walk walk;
  if (!openWalk(&walk, context, &options, framesNeeded(depth, options.depthLimit), position)) {
    if (counts) *counts = WalkCounts{};
    return nullptr;
  }
  const char16_t* result = walkFrom(&walk, state, position, depth);
  closeWalk(&walk, counts);
  return result == OutOfFrames ? nullptr : result;
}

// Reads the class text as: optional leading negation mark, then elements (a range x-y, an
// escape expanded into a class of its own, or a single unit), stopping at the first element that
// holds ch. Nests at most once, for an escape: no expanded escape contains another. The walk
// reads the compiled form of each class (char_class.h), which gives the same answers.
int matchClass(const char16_t* classText, char16_t ch) {
  assert(classText != nullptr);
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

// Allocates the capture array, which is cleared before each start position, and the first frame
// block of the walk, once each; the frame block grows when a walk goes deeper. If any of them
// cannot be had, it throws std::bad_alloc as the ordinary allocator would: a search that could
// not run must not answer like a text that does not match, or the option reader would stop early
// and take the options it did not read for the item line. The memo's and the filter's blocks,
// when the search takes them, serve every later start position; without them it carries on.
int32_t searchTextWith(const Automaton* automaton, const char16_t* text, CaptureSpan** captures, uint32_t flags,
                       const WalkOptions& options, WalkCounts* counts) {
  if (counts) *counts = WalkCounts{};
  if (!automaton || !text) return 0;
  int32_t slotCount = automaton->slotCount;
  auto* spans = static_cast<CaptureSpan*>(LocalAlloc(LPTR, size_t(slotCount) * sizeof(CaptureSpan)));
  if (!spans) throw std::bad_alloc();
  MatchContext context{automaton, spans, flags};
  Walk walk;
  if (!openWalk(&walk, &context, &options, framesNeeded(0, options.depthLimit), text)) {
    LocalFree(spans);
    throw std::bad_alloc();
  }
  if (options.startFilter) {
    walk.filterStep = options.filterAfterSteps;
    if (options.filterAfterSteps <= 0 && *text != 0) considerFilter(&walk, text, true);
  }

  int32_t result = 0;
  const char16_t* start = text;
  while (*start != 0) {
    if (walk.filter.mayMatch && !startMayMatch(&walk.filter, start)) {
      ++walk.counts.filteredStarts;
    } else {
      std::fill(spans, spans + slotCount, CaptureSpan{nullptr, nullptr});
      const char16_t* end = walkFrom(&walk, automaton->startState, start, 0);
      if (end == OutOfFrames) {
        closeWalk(&walk, counts);
        LocalFree(spans);
        throw std::bad_alloc();
      }
      if (end && end != DepthExceeded) {
        spans[0] = CaptureSpan{start, end};
        *captures = spans;
        result = slotCount;
        break;
      }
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

  closeWalk(&walk, counts);
  if (result == 0) LocalFree(spans);
  return result;
}
