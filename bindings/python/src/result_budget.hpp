// The Python objects of a result, counted against the room the process has (core/memory_room.hpp)
// before they are made: a memory cgroup's kernel ends the process that passes the limit, and
// nothing counts what the interpreter allocates for the module but the module. Counted record by
// record, in batches, so that a record costs an addition, and the room is read as often as the
// objects made so far call for. What a result did not use of its last batch is taken off the
// count as the budget ends, so a call is charged what it made, not a batch.
//
//   ResultBudget budget;
//   for (const auto& record : records) {
//     if (!budget.take(kRecordBytes + text_bytes(record.name))) return {};  // MemoryError is set
//     ...the record's objects...
//   }
#pragma once

#include <Python.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/memory_room.hpp"

namespace vornik::py {

// A str's header as CPython 3.11 lays it out (PEP 393), the oldest the module loads in and the
// largest: sys.getsizeof("") is 49 (the header and the terminator) and sys.getsizeof("é") 74.
// A str of ASCII only has the smaller header; any other stores every code point, and the
// terminator, in the width of its widest: 1 byte up to U+00FF, 2 up to U+FFFF, else 4.
inline constexpr std::size_t kAsciiStrHeader = 48;
inline constexpr std::size_t kCompactStrHeader = 72;

/// What the str made from the UTF-8 `text` takes, as the interpreter stores it: its object and
/// the allocator's header and rounding. A name of ASCII, the usual case, costs a scan of its bytes
/// eight at a time.
[[nodiscard]] inline std::size_t text_bytes(std::string_view text) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::uint64_t any = 0;
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    any |= word;
  }
  for (; at < size; ++at) any |= bytes[at];
  std::size_t object = kAsciiStrHeader + size + 1;
  if ((any & 0x8080808080808080u) != 0) {
    // A code point is a byte that does not continue one; its lead byte says how wide it is.
    std::size_t continuations = 0;
    unsigned char widest = 0;
    for (std::size_t i = 0; i < size; ++i) {
      continuations += (bytes[i] & 0xC0) == 0x80;
      widest = std::max(widest, bytes[i]);
    }
    const std::size_t width = widest < 0xC4 ? 1 : widest < 0xF0 ? 2 : 4;  // C3 BF is U+00FF
    object = kCompactStrHeader + (size - continuations + 1) * width;
  }
  return (object + 8 + 15) & ~std::size_t{15};  // a block of malloc, or of pymalloc's 16-byte classes
}

/// What an int below 2^60 takes.
inline constexpr std::size_t kIntBytes = 48;

class ResultBudget {
 public:
  ResultBudget() = default;
  ResultBudget(const ResultBudget&) = delete;
  ResultBudget& operator=(const ResultBudget&) = delete;
  ~ResultBudget() {
    if (left_ != 0) memory::untake(left_, counted_after_batch_);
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
    counted_after_batch_ = memory::counted_now();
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
