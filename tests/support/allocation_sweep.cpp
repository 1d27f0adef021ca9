/*
 * Counts an attempt's allocations on an undisturbed run, then reruns it once for each allocation
 * with that one made to fail, first on the local heap and, when asked, through operator new. Both
 * failure injections are cleared after every run, so neither leaks into the next run or into the
 * caller. The local-heap outstanding count is taken before each run and compared after, whichever
 * allocator is being failed. The check only sees runs where the chosen failure was actually
 * reached.
 */
#include "support/allocation_sweep.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "platform/local_heap.h"
#include "support/failing_new.h"

namespace {

// The order here is the sweep order: the local heap always comes first.
enum class Allocator { LocalHeap, OperatorNew };

const char* Name(Allocator allocator) { return allocator == Allocator::LocalHeap ? "local heap" : "operator new"; }

// Running totals of the chosen allocator; a sweep only ever uses differences of two readings.
long Allocations(Allocator allocator) {
  return allocator == Allocator::LocalHeap ? LocalHeapAllocations() : NewAllocations();
}

// attempt's result, -1 when it let std::bad_alloc through.
int Run(const std::function<int()>& attempt) {
  try {
    return attempt();
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace

// The undisturbed run also records how many allocations of each kind it made, so an allocator that
// never allocates is reported rather than swept for nothing.
SweptCounts SweepAllocationFailures(const std::string& label, const std::function<int()>& attempt,
                                    const SweepCheck& check, SweptAllocators allocators) {
  std::vector<Allocator> swept = {Allocator::LocalHeap};
  if (allocators == SweptAllocators::LocalHeapAndNew) swept.push_back(Allocator::OperatorNew);

  // Taken before the first run, so any local-heap block the undisturbed run leaves behind shows up
  // as a difference.
  const long outstanding = LocalHeapOutstanding();
  long made[] = {LocalHeapAllocations(), NewAllocations()};
  const int undisturbed = Run(attempt);
  made[0] = LocalHeapAllocations() - made[0];
  made[1] = NewAllocations() - made[1];
  EXPECT_EQ(undisturbed, 1) << label << ": fails without an allocation failure";
  EXPECT_EQ(LocalHeapOutstanding(), outstanding) << label << ": leaks without an allocation failure";

  SweptCounts counts;
  for (Allocator allocator : swept) {
    const bool localHeap = allocator == Allocator::LocalHeap;
    // made is indexed 0 for the local heap and 1 for operator new, in the same order it was
    // filled.
    EXPECT_GT(made[localHeap ? 0 : 1], 0) << label << ": nothing to sweep through " << Name(allocator);
    long nth = 1;
    for (;; ++nth) {
      const long outstandingBefore = LocalHeapOutstanding();
      const long allocationsBefore = Allocations(allocator);
      if (localHeap)
        LocalHeapFailAt(nth);
      else
        FailNewAt(nth);
      const int result = Run(attempt);
      // Both injections are cleared whichever one was set, so a countdown that was never reached
      // cannot fire later.
      LocalHeapFailAt(0);
      FailNewAt(0);
      const long madeNow = Allocations(allocator) - allocationsBefore;  // before `where` allocates
      const std::string where = label + ", " + Name(allocator) + " allocation " + std::to_string(nth);
      EXPECT_EQ(LocalHeapOutstanding(), outstandingBefore) << where << ": leaks";
      if (madeNow < nth) {  // the failure was never reached: an undisturbed run
        EXPECT_EQ(result, 1) << where << ": fails without an allocation failure";
        break;
      }
      check(result, where);
    }
    (localHeap ? counts.localHeap : counts.operatorNew) = nth - 1;
  }
  return counts;
}

// Suits an attempt whose every allocation is needed: any reached failure must turn into 0, not 1
// and not an escaped std::bad_alloc (-1).
void ExpectGivesUp(int result, const std::string& where) { EXPECT_EQ(result, 0) << where << ": gives a result"; }
