// Keeps the failure memo's table and records: opening it within its byte limit, moving its ring
// of columns on, answering a pair from them, recording a failure, forgetting all when full.
//
// Its blocks come from the local heap: the row map, the table, the chunk list, the last-write
// marks and the record chunks.
#include "pattern/failure_memo.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <limits>

#include "platform/local_heap.h"

namespace {

// Records are kept in chunks of this many int32 units (16 KiB); no record straddles two.
constexpr int32_t ChunkShift = 12;
constexpr size_t ChunkUnits = size_t{1} << ChunkShift;

// Capture field n of the array: the spanStart of slot n / 2 when n is even, else its spanEnd.
const char16_t*& captureField(CaptureSpan* captures, int32_t field) {
  CaptureSpan& span = captures[field / 2];
  return field % 2 == 0 ? span.spanStart : span.spanEnd;
}

const char16_t* captureField(const CaptureSpan* captures, int32_t field) {
  const CaptureSpan& span = captures[field / 2];
  return field % 2 == 0 ? span.spanStart : span.spanEnd;
}

void noteBytes(FailureMemo* memo) { memo->counts.bytes = std::max(memo->counts.bytes, memo->bytes); }

// The table entry of a pair whose state has a choice. A position that a walk from memo->start
// can reach lies less than columns past the start, which lies less than columns past the origin.
int32_t& tableEntry(FailureMemo* memo, int32_t row, const char16_t* position) {
  assert(row >= 0 && row < memo->rows);
  assert(position >= memo->start && position - memo->start < memo->columns);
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
int32_t* reserveRecord(FailureMemo* memo, size_t units) {
  size_t offset = memo->recordsEnd & (ChunkUnits - 1);
  if (offset + units > ChunkUnits) memo->recordsEnd += ChunkUnits - offset;
  size_t chunk = memo->recordsEnd >> ChunkShift;
  if (chunk == memo->chunkCount) {
    if (chunk == memo->chunkLimit) return nullptr;
    memo->chunks[chunk] = static_cast<int32_t*>(LocalAlloc(LMEM_FIXED, ChunkUnits * sizeof(int32_t)));
    if (!memo->chunks[chunk]) return nullptr;
    ++memo->chunkCount;
    memo->bytes += ChunkUnits * sizeof(int32_t);
    noteBytes(memo);
  }
  return memo->chunks[chunk] + (memo->recordsEnd & (ChunkUnits - 1));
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

}  // namespace

bool openMemo(FailureMemo* memo, const Automaton* automaton, int64_t columns, int32_t maxHeight, const char16_t* start,
              size_t byteLimit) {
  assert(columns >= 1 && maxHeight >= 0);
  size_t stateCount = size_t(automaton->stateCount);
  size_t fieldCount = 2 * size_t(automaton->slotCount);
  // A record must fit in a chunk, and a field number above a value in an int32.
  int32_t valueBits = std::bit_width(uint32_t(maxHeight));
  if (1 + fieldCount > ChunkUnits ||
      (uint64_t{fieldCount} << valueBits) > uint64_t{std::numeric_limits<int32_t>::max()}) {
    return false;
  }

  FailureMemo opened{};
  opened.automaton = automaton;
  opened.fieldCount = int32_t(fieldCount);
  opened.columns = columns;
  opened.origin = start;
  opened.start = start;
  opened.valueBits = valueBits;
  opened.rowOf = static_cast<int32_t*>(LocalAlloc(LMEM_FIXED, stateCount * sizeof(int32_t)));
  if (!opened.rowOf) return false;
  for (size_t state = 0; state < stateCount; ++state) {
    const Transition* edges = automaton->transitions[state];
    bool choice = int32_t(state) != automaton->acceptState && edges && edges->next;
    opened.rowOf[state] = choice ? opened.rows++ : NoRow;
  }

  byteLimit = std::min<size_t>(byteLimit, size_t{std::numeric_limits<int32_t>::max()});
  size_t entries = size_t(opened.columns) * size_t(opened.rows);
  size_t fixedBytes = stateCount * sizeof(int32_t) + entries * sizeof(int32_t) + fieldCount * sizeof(uint64_t);
  size_t chunkBytes = ChunkUnits * sizeof(int32_t) + sizeof(int32_t*);  // a chunk and its pointer
  opened.chunkLimit = fixedBytes < byteLimit ? (byteLimit - fixedBytes) / chunkBytes : 0;
  if (opened.chunkLimit == 0) {
    LocalFree(opened.rowOf);
    return false;
  }
  opened.table = static_cast<int32_t*>(LocalAlloc(LPTR, entries * sizeof(int32_t)));
  opened.chunks = static_cast<int32_t**>(LocalAlloc(LMEM_FIXED, opened.chunkLimit * sizeof(int32_t*)));
  opened.lastWrite = static_cast<uint64_t*>(LocalAlloc(LPTR, fieldCount * sizeof(uint64_t)));
  auto* firstChunk = static_cast<int32_t*>(LocalAlloc(LMEM_FIXED, ChunkUnits * sizeof(int32_t)));
  if (!opened.table || !opened.chunks || !opened.lastWrite || !firstChunk) {
    closeMemo(&opened);
    LocalFree(firstChunk);
    return false;
  }
  opened.chunks[0] = firstChunk;
  opened.chunkCount = 1;
  opened.bytes = fixedBytes + opened.chunkLimit * sizeof(int32_t*) + ChunkUnits * sizeof(int32_t);
  noteBytes(&opened);
  *memo = opened;
  return true;
}

void closeMemo(FailureMemo* memo) {
  for (size_t n = 0; n < memo->chunkCount; ++n) LocalFree(memo->chunks[n]);
  LocalFree(memo->chunks);
  LocalFree(memo->table);
  LocalFree(memo->rowOf);
  LocalFree(memo->lastWrite);
  memo->chunks = nullptr;
  memo->chunkCount = 0;
  memo->table = nullptr;
  memo->rowOf = nullptr;
  memo->lastWrite = nullptr;
}

void moveMemoStart(FailureMemo* memo, const char16_t* start) {
  assert(start >= memo->start);
  int64_t passed = std::min<int64_t>(start - memo->start, memo->columns);
  int64_t column = memo->start - memo->origin;
  for (int64_t n = 0; n < passed; ++n) {
    std::fill_n(memo->table + column * memo->rows, memo->rows, 0);
    if (++column == memo->columns) column = 0;
  }
  memo->start = start;
  memo->origin += (start - memo->origin) / memo->columns * memo->columns;
}

MemoAnswer consultMemo(FailureMemo* memo, int32_t state, const char16_t* position, int32_t depth, int32_t depthLimit,
                       CaptureSpan* captures, int32_t* height) {
  assert(state >= 0 && state < memo->automaton->stateCount);
  int32_t row = memo->rowOf[state];
  if (row == NoRow) return MemoAnswer::Walk;
  int32_t entry = tableEntry(memo, row, position);
  if (entry == 0) return MemoAnswer::Walk;
  const int32_t* record = entry > 0 ? recordAt(memo, entry) : nullptr;
  *height = record ? recordedHeight(memo, record) : -entry - 1;
  if (int64_t{depth} + *height > depthLimit) {
    ++memo->counts.hits;
    return MemoAnswer::DepthExceeded;
  }
  if (!record) return MemoAnswer::Walk;
  ++memo->counts.hits;
  if (captures) replayFailure(memo, captures, position, record);
  return MemoAnswer::NoMatch;
}

// The first failure of a pair keeps only its height, in the table; the second a whole record.
// When no room is left for the record, the memo forgets all it knows and starts over in its first
// chunk.
void recordFailure(FailureMemo* memo, int32_t state, const char16_t* position, int32_t height, uint64_t writeMark,
                   const CaptureSpan* captures) {
  assert(state >= 0 && state < memo->automaton->stateCount);
  assert(height >= 0 && height < (1 << memo->valueBits));
  int32_t row = memo->rowOf[state];
  if (row == NoRow) return;
  int32_t& entry = tableEntry(memo, row, position);
  if (entry == 0) {
    entry = -(height + 1);
    return;
  }
  int32_t fieldCount = captures ? memo->fieldCount : 0;
  int32_t* record = reserveRecord(memo, 1 + size_t(fieldCount));
  int32_t* table = memo->table;
  if (!record) {
    std::fill_n(table, size_t(memo->columns) * size_t(memo->rows), 0);
    memo->recordsEnd = 0;
    ++memo->counts.resets;
    record = memo->chunks[0];
  }
  int32_t written = 0;
  for (int32_t field = 0; field < fieldCount; ++field) {
    if (memo->lastWrite[field] <= writeMark) continue;  // not written during this walk
    int32_t offset = int32_t(captureField(captures, field) - position);
    record[++written] = field << memo->valueBits | offset;
  }
  record[0] = written << memo->valueBits | height;
  tableEntry(memo, row, position) = int32_t(memo->recordsEnd + 1);
  memo->recordsEnd += 1 + size_t(written);
  ++memo->counts.records;
}
