// How much more memory this process can get before the kernel ends it or refuses it (a memory
// cgroup's limit, an address-space or data limit, the memory the system has): what the module
// allocates stays below it (memory_room.hpp), so that the rest of the process still finds room.
//
//   if (std::optional<std::int64_t> left = memory::memory_left()) room_ok = *left >= needed;
//
// The limits are read from getrlimit, /proc and /sys, where Linux shows them; a file that is
// missing or unreadable means no such limit. The files are opened at the first reading and kept
// open; a reading after it allocates nothing and makes a few system calls (about 10 us).
#pragma once

#include <cstdint>
#include <optional>

namespace vornik::memory {

/// The bytes the process can still use: the smallest of its memory cgroup's limit less the
/// cgroup's working set (for the cgroup and each one above it), the soft RLIMIT_AS less the
/// address space mapped (VmSize), the soft RLIMIT_DATA less the data charged against it (VmData)
/// and the system's available memory (MemAvailable). Under RLIMIT_AS and RLIMIT_DATA the memory
/// the calling thread holds back for the parser counts as room. None when no limit can be read.
[[nodiscard]] std::optional<std::int64_t> memory_left() noexcept;

}  // namespace vornik::memory
