/*
 * Checks that an attempt fails cleanly under each of its local-heap allocations: after an
 * undisturbed run counts them, each one is failed in turn, the attempt must then return false, and
 * the outstanding count must come back to its starting value.
 */
#include "support/heap_sweep.h"

#include <gtest/gtest.h>

#include "platform/local_heap.h"

long ExpectEachAllocationFailureIsClean(const std::function<bool()>& attempt, const std::string& label) {
  const long outstanding = LocalHeapOutstanding();
  const long before = LocalHeapAllocations();
  EXPECT_TRUE(attempt()) << label << ": fails without an allocation failure";
  const long allocations = LocalHeapAllocations() - before;
  EXPECT_GT(allocations, 0) << label << ": nothing to sweep";
  EXPECT_EQ(LocalHeapOutstanding(), outstanding) << label << ": leaks without an allocation failure";
  // The failure index runs from 1 to the count of the undisturbed run, so the attempt must
  // allocate the same way each time.
  for (long failing = 1; failing <= allocations; ++failing) {
    LocalHeapFailAt(failing);
    EXPECT_FALSE(attempt()) << label << ": succeeds with allocation " << failing << " of " << allocations << " failing";
    LocalHeapFailAt(0);
    EXPECT_EQ(LocalHeapOutstanding(), outstanding) << label << ": leaks with allocation " << failing << " failing";
  }
  return allocations;
}
