// Address space held back for the tree-sitter runtime, which takes every allocation it asks for
// to succeed: when one fails, the reserve is given back and the allocation tried again (ts.cpp).
//
//   MemoryReserve reserve;
//   if (!reserve.resize(4 << 20)) ...;       // the process cannot get 4 MiB more
//   if (malloc failed && reserve.release()) malloc again;
//
// The reserve is mapped, never touched: it holds no memory, only room under the limits an
// allocation can fail at (RLIMIT_AS, RLIMIT_DATA, the commit limit of strict overcommit).
#pragma once

#include <cstddef>

namespace vornik::ts {

class MemoryReserve {
 public:
  MemoryReserve() = default;
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;
  ~MemoryReserve() { release(); }

  /// Holds `bytes` (rounded up to whole pages), mapping, growing or shrinking the reserve; false,
  /// with the reserve as it was, when the process cannot get them.
  bool resize(std::size_t bytes) noexcept;

  /// Gives the whole reserve back; false when none was held.
  bool release() noexcept;

  [[nodiscard]] std::size_t size() const noexcept { return size_; }

 private:
  void* base_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace vornik::ts
