// How much more memory this process can get before the kernel ends it (a memory cgroup's limit,
// the memory the system has): the parse's memory bound (ts.cpp) stays below it. An allocation that
// fails (an address-space limit) ends the parse by itself (ts.cpp's reserve), so that limit is not
// read here.
//
//   if (std::optional<std::int64_t> left = ts::memory_left()) allowed = held + *left - headroom;
//
// The limits are read from /proc and /sys, where Linux shows them; a file that is missing or
// unreadable means no such limit.
#pragma once

#include <cstdint>
#include <optional>

namespace vornik::ts {

/// The bytes the process can still use: the smaller of its memory cgroup's limit less the
/// cgroup's working set (for the cgroup and each one above it) and the system's available memory
/// (MemAvailable). None when no limit can be read.
[[nodiscard]] std::optional<std::int64_t> memory_left() noexcept;

}  // namespace vornik::ts
