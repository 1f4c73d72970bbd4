// How much more memory this process can get before the kernel ends it or refuses it (a memory
// cgroup's limit, an address-space or data limit, the memory the system has): what the module
// allocates stays below it (memory_room.hpp), so that the rest of the process still finds room.
//
//   const memory::MemoryLeft left = memory::memory_left();
//   if (left.unread) ...;                  // a file could not be read now: keep to the last reading
//   else if (left.bytes) room_ok = *left.bytes >= needed;
//
// The limits are read from getrlimit, /proc and /sys, where Linux shows them. Each file is opened,
// read and closed within the reading, so the module holds no descriptor between two: whatever the
// caller does with its descriptors meanwhile (closes every one, reuses or dup2s over the numbers,
// forks), no reading ever reads or closes one of the caller's. A reading allocates nothing.
#pragma once

#include <cstdint>
#include <optional>

namespace vornik::memory {

struct MemoryLeft {
  /// The bytes the process can still use, of the limits read: none when there is no limit to see.
  std::optional<std::int64_t> bytes;
  /// A file that holds a limit could not be read now (no descriptor free, no memory for the
  /// kernel's side of an open, an interrupt): `bytes` leaves that limit out, and the next reading
  /// tries again.
  bool unread = false;
};

/// The smallest of the process's memory cgroup's limit less the cgroup's working set (for the
/// cgroup and each one above it), the soft RLIMIT_AS less the address space mapped (VmSize), the
/// soft RLIMIT_DATA less the data charged against it (VmData) and the system's available memory
/// (MemAvailable). Under RLIMIT_AS and RLIMIT_DATA the memory the calling thread holds back for
/// the parser counts as room. A file that is not there (no cgroup, no /proc) is no limit.
[[nodiscard]] MemoryLeft memory_left() noexcept;

}  // namespace vornik::memory
