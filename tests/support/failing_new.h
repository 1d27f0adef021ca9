// Test seam for the ordinary allocator: every test binary replaces the global operator new with
// one that can be told to throw std::bad_alloc at a chosen allocation.
#pragma once

// The n-th allocation through operator new from now (1 = the next) throws, once; 0 cancels.
void FailNewAt(long nth);

// Allocations through operator new since start-up, for sweeps that fail each in turn.
long NewAllocations();
