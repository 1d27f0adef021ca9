// The failure memo: what the matcher's walk knows of (state, position) pairs whose walk returned
// no match, so that a pair met again is answered without walking it again.
//
// The walk from a pair depends on nothing else: it never reads a capture, and edges, anchors,
// classes and case folding look only at the text. So a pair whose walk once returned no match
// does so again, writes the same capture fields with the same values, and reaches the same height
// above its own level. The walk tells the memo each capture write (noteCaptureWrite) and each
// completed failure (recordFailure, with the height the failure reached and the write mark taken
// when its level was entered); it asks the memo before it enters a pair (consultMemo). The walk
// owns its levels and their heights; the memo owns only its table and records.
//
// The first failure of a pair keeps only its height; the second keeps a record: the height and
// the last value written to each capture field during the walk (start and end apart: a failed
// pass often writes only a group's start). A pair known to fail, entered at depth d, answers
// DepthExceeded when d + height passes the depth limit: the walk would have reached that level
// before finishing. Otherwise a recorded pair answers no match after writing its recorded values,
// and a pair that failed once is walked again, to be recorded. On DepthExceeded the fields that
// the walk would have written before it stopped are not written; a search clears the captures at
// its next start position, so no caller of searchText sees the difference. Only states with a
// choice of edges are noted: from a state with one edge the walk goes straight on.
//
// Memory, bounded by the byte limit. A walk from one start position reaches at most maxHeight
// positions past it, so the table holds one column per reachable position, reused round a ring as
// the start position moves on: at most (choice states) * columns entries of 4 bytes however long
// the text. Records take 1 + (fields written) int32 units each, in chunks taken as needed.
// Forgetting what the memo knows is always safe (a pair is walked again and noted again alike):
// when no further chunk is allowed or can be had, the memo forgets everything and goes on from
// its first chunk.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "pattern/automaton.h"
#include "pattern/walk_types.h"

struct MemoCounts {
  int64_t hits;     // levels answered: no match, or DepthExceeded
  int64_t records;  // failed pairs recorded whole, with their captures
  int64_t resets;   // times the memo forgot all its records to stay within its byte limit
  size_t bytes;     // local-heap bytes held at the largest
};

// The row of a state without a choice, which the memo does not note.
constexpr int32_t NoRow = -1;

struct FailureMemo {
  const Automaton* automaton;
  int32_t* rowOf;          // per state: its row of the table, or NoRow
  int32_t rows;            // states with a choice: entries per column
  int32_t fieldCount;      // capture fields: 2 per slot
  int64_t columns;         // positions the table holds at once: all a walk can reach
  const char16_t* origin;  // the position held in column 0; later ones wrap after columns
  const char16_t* start;   // the current start position: no walk reaches a position before it
  int32_t* table;          // per pair, at column * rows + row: 0 when nothing is known of it,
                           // -(height + 1) when it failed once, 1 + where its record begins
                           // when it has a record
  int32_t** chunks;        // records: the height with the write count above it, then per field
                           // written its value, as an offset from the pair's position, with the
                           // field number above it; each value in the low valueBits bits
  size_t chunkCount;       // chunks allocated
  size_t chunkLimit;       // chunks the byte limit allows; at least 1
  size_t recordsEnd;       // where the next record begins, in int32 units over all chunks
  int32_t valueBits;       // bits of a height or an offset in a record: both below maxHeight
  uint64_t* lastWrite;     // per capture field: the write count at its last write, 0 for none
  uint64_t writes;         // capture writes since the memo was opened, replayed ones included
  size_t bytes;            // local-heap bytes held
  MemoCounts counts;
};

// Opens the memo for walks over automaton from start on that reach at most columns positions and
// maxHeight levels, all or nothing; false (nothing held) when it would pass byteLimit or a block
// cannot be had.
bool openMemo(FailureMemo* memo, const Automaton* automaton, int64_t columns, int32_t maxHeight, const char16_t* start,
              size_t byteLimit);
void closeMemo(FailureMemo* memo);

// The walks go on from start, at or after the current start: the columns of the positions passed
// over are reused for the positions one ring further on.
void moveMemoStart(FailureMemo* memo, const char16_t* start);

// The write mark to keep with a level as it is entered.
inline uint64_t memoWriteMark(const FailureMemo* memo) { return memo->writes; }
// The walk wrote capture field (2 * slot, + 1 for the end).
inline void noteCaptureWrite(FailureMemo* memo, int32_t field) {
  assert(field >= 0 && field < memo->fieldCount);
  memo->lastWrite[field] = ++memo->writes;
}

enum class MemoAnswer { Walk, NoMatch, DepthExceeded };

// Asked before (state, position) is entered at depth. NoMatch: the recorded captures have been
// written into captures (null: none kept), and *height holds the height the walk reached.
MemoAnswer consultMemo(FailureMemo* memo, int32_t state, const char16_t* position, int32_t depth, int32_t depthLimit,
                       CaptureSpan* captures, int32_t* height);

// The walk of (state, position), entered when the write count was writeMark, returned no match
// after reaching height levels above its own.
void recordFailure(FailureMemo* memo, int32_t state, const char16_t* position, int32_t height, uint64_t writeMark,
                   const CaptureSpan* captures);
