// How the engine lays out several parts in one local-heap block: each part begins on an 8-byte
// boundary, so that a record or pointer array placed there is aligned as its own type requires.
#pragma once

#include <cstddef>
#include <cstdint>

// bytes rounded up to the next multiple of 8.
constexpr size_t roundUp8(size_t bytes) { return (bytes + 7) & ~size_t{7}; }

// Whether place may begin a part.
inline bool isAligned8(const void* place) { return reinterpret_cast<uintptr_t>(place) % 8 == 0; }
