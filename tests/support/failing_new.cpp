/*
 * Replaces every global allocation and deallocation form with malloc and free, counting each
 * allocation and throwing at the one a countdown selects. The nothrow forms share the counter and
 * the countdown, and turn the throw into null.
 */
#include "support/failing_new.h"

#include <cstdlib>
#include <new>

namespace {
long g_failCountdown = 0;
long g_allocations = 0;

void* Allocate(std::size_t bytes) {
  ++g_allocations;
  // The countdown is decremented on every allocation and fires only when it reaches zero, so it
  // fails exactly once and then stays at 0 until it is set again.
  if (g_failCountdown > 0 && --g_failCountdown == 0) throw std::bad_alloc();
  // A request for zero bytes gets one byte, so each call returns a distinct non-null block.
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
}  // namespace

void FailNewAt(long nth) { g_failCountdown = nth > 0 ? nth : 0; }
long NewAllocations() { return g_allocations; }

void* operator new(std::size_t bytes) { return Allocate(bytes); }
void* operator new[](std::size_t bytes) { return Allocate(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return Allocate(bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
// This forwards to the scalar nothrow form, so array allocations count and fail in the same way.
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept { return operator new(bytes, tag); }
// Every delete form frees with free, matching the malloc in Allocate.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
