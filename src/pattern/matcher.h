// Backtracking matcher: searches a wide text with a compiled automaton.
//
// searchText tries start positions left to right and stops at the first where matchAt finds a
// path to the accept state in edge order. Capture positions are written on every path tried and
// never undone. The walk stops at MaxMatchDepth nested steps.
#pragma once

#include <cstdint>

#include "pattern/automaton.h"

struct CaptureSpan {
  const char16_t* spanStart;  // where the group (slot 0: the match) begins, or null
  const char16_t* spanEnd;    // just after its last character, or null
};

constexpr uint32_t IgnoreCase = 1;

// The deepest step of the walk that still runs; deeper, the start position counts as failed.
constexpr int32_t MaxMatchDepth = 12000;

struct MatchContext {
  const Automaton* automaton;
  CaptureSpan* captures;  // where group edges record positions; null records nothing
  uint32_t flags;         // IgnoreCase or 0
};

// The third outcome of matchAt besides a position and null: the depth limit was reached.
inline const char16_t* const DepthExceeded = reinterpret_cast<const char16_t*>(intptr_t{-1});

const char16_t* matchAt(const MatchContext* context, int32_t state, const char16_t* position, int32_t depth);
int matchClass(const char16_t* classText, char16_t ch);

// On a match stores the capture array (local heap, the caller frees it) in *captures and returns
// slotCount; otherwise returns 0 and leaves *captures untouched. Throws std::bad_alloc, leaving
// nothing allocated, when the local heap cannot give the search its blocks.
int32_t searchText(const Automaton* automaton, const char16_t* text, CaptureSpan** captures, uint32_t flags);
