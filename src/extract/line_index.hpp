// Byte offset to line and column for one text, so that positions found outside the syntax
// tree (inside re-parsed string literals) cost a binary search, not a scan from the start.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vornik::extract {

class LineIndex {
 public:
  /// Indexes the line feeds of `text` (one pass).
  explicit LineIndex(std::string_view text);

  /// 1 plus the number of line feeds before `byte`.
  std::uint32_t line_of(std::uint64_t byte) const noexcept;
  /// The bytes between the last line feed before `byte` and `byte`; `byte` itself when none precedes it.
  std::uint32_t column_of(std::uint64_t byte) const noexcept;

 private:
  std::vector<std::uint64_t> line_starts_;  // offset after each line feed, with 0 first
};

}  // namespace vornik::extract
