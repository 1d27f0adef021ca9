#include "support/allocation_sweep.h"

#include <gtest/gtest.h>

#include <new>

#include "platform/local_heap.h"
#include "support/failing_new.h"

void SweepAllocationFailures(const std::string& label, const std::function<int()>& attempt,
                             const std::function<void(int result, const std::string& where)>& check) {
  for (bool localHeap : {true, false}) {
    for (long nth = 1;; ++nth) {
      const long heapBefore = LocalHeapOutstanding();
      const long allocationsBefore = localHeap ? LocalHeapAllocations() : NewAllocations();
      int result = -1;
      if (localHeap) LocalHeapFailAt(nth);
      else FailNewAt(nth);
      try {
        result = attempt();
      } catch (const std::bad_alloc&) {
      }
      LocalHeapFailAt(0);
      FailNewAt(0);
      const long made = (localHeap ? LocalHeapAllocations() : NewAllocations()) - allocationsBefore;
      const std::string where = label + (localHeap ? ", local heap" : ", operator new") + " allocation " + std::to_string(nth);
      EXPECT_EQ(LocalHeapOutstanding(), heapBefore) << where;
      if (made < nth) {  // the failure was never reached: an undisturbed run
        EXPECT_EQ(result, 1) << where;
        break;
      }
      check(result, where);
    }
  }
}
