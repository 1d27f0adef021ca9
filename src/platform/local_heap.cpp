// The local heap on the C library's allocator, with its failure and leak counters for tests.
#include "platform/local_heap.h"

#include <cstdlib>

namespace {
long g_failCountdown = 0;  // > 0: allocations left until the one that fails
long g_allocations = 0;
long g_outstanding = 0;
}  // namespace

void LocalHeapFailAt(long nth) { g_failCountdown = nth > 0 ? nth : 0; }
long LocalHeapAllocations() { return g_allocations; }
long LocalHeapOutstanding() { return g_outstanding; }

void* LocalAlloc(unsigned flags, size_t bytes) {
  ++g_allocations;
  if (g_failCountdown > 0 && --g_failCountdown == 0) return nullptr;
  if (bytes == 0) bytes = 1;
  void* block = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes) : std::malloc(bytes);
  if (block) ++g_outstanding;
  return block;
}

void* LocalFree(void* block) {
  if (block) {
    --g_outstanding;
    std::free(block);
  }
  return nullptr;
}
