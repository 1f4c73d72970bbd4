// What the module asks of the system: mappings and the C library's blocks. Where the system
// refuses one (an address-space or data limit, strict overcommit, a malloc that has no more),
// everything the module keeps for later calls goes back first (memory_room.hpp's give_back) and
// the request is made once more: what earlier calls left behind them is never why one fails, so a
// call's outcome depends on the room the process has, not on what came before it.
//
//   void* chunk = memory::system_map(256 << 10);      // nullptr when refused twice
//   void* moved = memory::system_remap(chunk, 256 << 10, 1 << 20);
//   void* block = memory::system_malloc(40);
#pragma once

#include <cstddef>

namespace vornik::memory {

/// `bytes` of private anonymous memory, readable and writable, with `extra_flags` (MAP_NORESERVE);
/// nullptr when the system refuses, even after a give-back.
[[nodiscard]] void* system_map(std::size_t bytes, int extra_flags = 0) noexcept;

/// The mapping at `base` resized from `bytes` to `resized`, moved if it must be; nullptr, with the
/// mapping as it was, when the system refuses, even after a give-back.
[[nodiscard]] void* system_remap(void* base, std::size_t bytes, std::size_t resized) noexcept;

/// A block of the C library's of `bytes`, aligned to `alignment` (a power of two, 16 or more asks
/// posix_memalign above 16); nullptr when it has none, even after a give-back.
[[nodiscard]] void* system_malloc(std::size_t bytes, std::size_t alignment = 16) noexcept;

}  // namespace vornik::memory
