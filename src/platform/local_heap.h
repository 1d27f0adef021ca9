// The platform's local heap: fixed blocks, zero-filled on request, freed explicitly.
//
// The pattern engine takes all its records from here. Tests make a chosen allocation fail with
// LocalHeapFailAt and check for leaks with LocalHeapOutstanding.
#pragma once

#include <cstddef>

constexpr unsigned LMEM_FIXED = 0x0000;
constexpr unsigned LMEM_ZEROINIT = 0x0040;
constexpr unsigned LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// A block of at least bytes bytes (zero-filled with LMEM_ZEROINIT), or null when none is left.
void* LocalAlloc(unsigned flags, size_t bytes);

// Frees a block from LocalAlloc; null is allowed. Returns null.
void* LocalFree(void* block);

// Test seams. LocalHeapFailAt(n): the n-th allocation from now (1 = the next) fails, once;
// 0 cancels. LocalHeapAllocations counts every allocation attempted since start-up;
// LocalHeapOutstanding counts blocks allocated and not yet freed.
void LocalHeapFailAt(long nth);
long LocalHeapAllocations();
long LocalHeapOutstanding();
