// The local heap: zero-filled blocks, the count of outstanding blocks, and the failure seam.
#include "platform/local_heap.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// LPTR blocks come back zeroed, and each live block adds one to LocalHeapOutstanding. LocalFree
// returns nullptr, and freeing nullptr leaves the count unchanged.
TEST(LocalHeapTest, ZeroInitFillsTheBlock) {
  const long outstanding = LocalHeapOutstanding();
  for (size_t bytes : {1, 16, 1000}) {
    auto* block = static_cast<unsigned char*>(LocalAlloc(LPTR, bytes));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(block[i], 0) << "byte " << i << " of " << bytes;
    EXPECT_EQ(LocalHeapOutstanding(), outstanding + 1);
    EXPECT_EQ(LocalFree(block), nullptr);
  }
  EXPECT_EQ(LocalHeapOutstanding(), outstanding);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
  EXPECT_EQ(LocalHeapOutstanding(), outstanding);
}

// After LocalHeapFailAt(nth), the nth allocation fails and later ones succeed again; for nth 2,
// calls 1 and 3 to 7 return blocks. LocalHeapAllocations counts attempts while
// LocalHeapOutstanding counts only live blocks, hence 7 against 6.
TEST(LocalHeapTest, FailAtFailsExactlyTheNthAllocationOnce) {
  for (long nth : {1, 2, 5}) {
    const long outstanding = LocalHeapOutstanding();
    const long allocations = LocalHeapAllocations();
    LocalHeapFailAt(nth);
    void* blocks[7];
    for (long i = 1; i <= 7; ++i) {
      blocks[i - 1] = LocalAlloc(LPTR, 8);
      EXPECT_EQ(blocks[i - 1] == nullptr, i == nth) << "allocation " << i << " with LocalHeapFailAt(" << nth << ")";
    }
    EXPECT_EQ(LocalHeapAllocations(), allocations + 7);  // the failed one counts too
    EXPECT_EQ(LocalHeapOutstanding(), outstanding + 6);
    // The null entry left by the failed call is freed too, which LocalFree accepts.
    for (void* block : blocks) LocalFree(block);
    EXPECT_EQ(LocalHeapOutstanding(), outstanding);
  }
}

TEST(LocalHeapTest, FailAtZeroCancels) {
  // LocalHeapFailAt(0) drops the failure that LocalHeapFailAt(1) set.
  LocalHeapFailAt(1);
  LocalHeapFailAt(0);
  void* block = LocalAlloc(LPTR, 8);
  EXPECT_NE(block, nullptr);
  LocalFree(block);
}

}  // namespace
