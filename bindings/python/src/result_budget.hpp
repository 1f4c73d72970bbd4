// The Python objects of a result, counted against the room the process has (core/memory_room.hpp)
// before they are made: a memory cgroup's kernel ends the process that passes the limit, and
// nothing counts what the interpreter allocates for the module but the module. Counted record by
// record, in batches, so that a record costs an addition, and the room is read as often as the
// objects made so far call for.
//
//   ResultBudget budget;
//   for (const auto& record : records) {
//     if (!budget.take(kRecordBytes + record.name.size())) return {};  // MemoryError is set
//     ...the record's objects...
//   }
#pragma once

#include <Python.h>

#include <algorithm>
#include <cstddef>

#include "core/memory_room.hpp"

namespace vornik::py {

/// What a str of `utf8_bytes` takes: its header and a byte a code point for the ASCII and Latin-1
/// texts names nearly always are (a name mixing ASCII with code points past U+00FF takes two or
/// four bytes for each, which the margin the room keeps absorbs for names of real code).
[[nodiscard]] constexpr std::size_t text_bytes(std::size_t utf8_bytes) noexcept { return 80 + utf8_bytes; }
/// What an int below 2^60 takes.
inline constexpr std::size_t kIntBytes = 48;

class ResultBudget {
 public:
  /// Counts `bytes` of Python objects about to be made; false, with MemoryError set, where the
  /// process has no room for them.
  [[nodiscard]] bool take(std::size_t bytes) {
    if (bytes <= left_) {
      left_ -= bytes;
      return true;
    }
    const std::size_t batch = std::max(bytes, kBatch);
    if (!memory::take(batch)) {
      PyErr_SetString(PyExc_MemoryError, "out of memory in vornik");
      return false;
    }
    left_ = batch - bytes;
    return true;
  }

 private:
  // Far below the margin the room keeps: what a batch holds unmade never matters.
  static constexpr std::size_t kBatch = std::size_t{64} << 10;
  std::size_t left_ = 0;
};

}  // namespace vornik::py
