// Allocation-failure sweeps: an operation run once for each allocation it makes, with that one
// allocation failing, from the local heap and, where asked, through operator new.
#pragma once

#include <functional>
#include <string>

// The allocators a sweep fails in turn.
enum class SweptAllocators {
  LocalHeap,        // the local heap alone (the pattern engine takes nothing else)
  LocalHeapAndNew,  // the local heap, then operator new (failing_new.h)
};

// Allocations swept, that is disturbed runs made, of each allocator; 0 for one not swept.
struct SweptCounts {
  long localHeap = 0;
  long operatorNew = 0;
};

// Result and place of one disturbed run: result is what attempt returned, -1 when it let
// std::bad_alloc through; where names the failure ("<label>, local heap allocation 3").
using SweepCheck = std::function<void(int result, const std::string& where)>;

// Runs attempt once undisturbed: it must return 1, make at least one allocation of each swept
// allocator and leave no block of the local heap behind. Then, for each swept allocator, runs it
// with its first allocation failing, its second, and so on, and hands each result to check; the
// sweep of an allocator ends with the first run that makes fewer allocations than the one to
// fail, which was undisturbed and must return 1. No run may leave a block of the local heap
// behind. attempt releases whatever it got before it returns.
SweptCounts SweepAllocationFailures(const std::string& label, const std::function<int()>& attempt,
                                    const SweepCheck& check,
                                    SweptAllocators allocators = SweptAllocators::LocalHeapAndNew);

// The check for an operation that has no way round a missing block: it gives up (returns 0).
void ExpectGivesUp(int result, const std::string& where);
