// The Python objects of a result, counted against the room the process has (core/memory_room.hpp)
// before they are made: a memory cgroup's kernel ends the process that passes the limit, and
// nothing counts what the interpreter allocates for the module but the module. Counted record by
// record, in batches, so that a record costs an addition, and the room is read as often as the
// objects made so far call for. What a result did not use of its last batch is taken off the
// count as the budget ends, so a call is charged what it made, not a batch.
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
#include <cstdint>

#include "core/memory_room.hpp"

namespace vornik::py {

/// What a str of `utf8_bytes` takes: its header and a byte a code point for the ASCII and Latin-1
/// texts names nearly always are (a name mixing ASCII with code points past U+00FF takes two or
/// four bytes for each, which the margin the room keeps absorbs for names of real code).
[[nodiscard]] constexpr std::size_t text_bytes(std::size_t utf8_bytes) noexcept { return 80 + utf8_bytes; }
/// What an int below 2^60 takes.
inline constexpr std::size_t kIntBytes = 48;

/// Takes off the room's count the `unused` bytes of a memory::take() that left the count at
/// `counted_after`; not where the count has fallen below that since, as a reading has come, which
/// starts the count again without them. So the count never falls below what it held before the
/// take and what was used of it.
inline void hand_back_count(std::size_t unused, std::int64_t counted_after) noexcept {
  const std::int64_t now = memory::detail::counted.load(std::memory_order_relaxed);
  if (now < counted_after) return;
  memory::detail::counted.store(now - static_cast<std::int64_t>(unused), std::memory_order_relaxed);
}

class ResultBudget {
 public:
  ResultBudget() = default;
  ResultBudget(const ResultBudget&) = delete;
  ResultBudget& operator=(const ResultBudget&) = delete;
  ~ResultBudget() {
    if (left_ != 0) hand_back_count(left_, counted_after_batch_);
  }

  /// Counts `bytes` of Python objects about to be made; false, with MemoryError set, where the
  /// process has no room for them.
  [[nodiscard]] bool take(std::size_t bytes) {
    if (bytes <= left_) {
      left_ -= bytes;
      return true;
    }
    // A batch more, beyond what the last one has left: the count holds what was made.
    const std::size_t batch = std::max(bytes - left_, kBatch);
    if (!memory::take(batch)) {
      left_ = 0;
      PyErr_SetString(PyExc_MemoryError, "out of memory in vornik");
      return false;
    }
    counted_after_batch_ = memory::detail::counted.load(std::memory_order_relaxed);
    left_ = left_ + batch - bytes;
    return true;
  }

 private:
  // Far below the margin the room keeps: what a batch holds unmade never matters.
  static constexpr std::size_t kBatch = std::size_t{64} << 10;
  std::size_t left_ = 0;
  std::int64_t counted_after_batch_ = 0;
};

}  // namespace vornik::py
