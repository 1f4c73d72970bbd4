/*
 * Records the byte offset where each line starts, once and in ascending order, so both lookups can
 * binary-search that list; lines count from 1 and columns from 0.
 */
#include "extract/line_index.hpp"

#include <algorithm>
#include <cstring>

namespace vornik::extract {

LineIndex::LineIndex(std::string_view text) {
  line_starts_.push_back(0);
  const char* const begin = text.data();
  const char* at = begin;
  const char* const end = begin + text.size();
  while (at < end) {
    // A text ending in a line feed also records a start equal to its size.
    const void* feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (!feed) break;
    at = static_cast<const char*>(feed) + 1;
    line_starts_.push_back(static_cast<std::uint64_t>(at - begin));
  }
}

std::uint32_t LineIndex::line_of(std::uint64_t byte) const noexcept {
  // Line starts at or before `byte` are the line feeds strictly before it, plus the 0.
  const auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), byte);
  return static_cast<std::uint32_t>(after - line_starts_.begin());
}

std::uint32_t LineIndex::column_of(std::uint64_t byte) const noexcept {
  const auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), byte);
  return static_cast<std::uint32_t>(byte - *(after - 1));
}

}  // namespace vornik::extract
