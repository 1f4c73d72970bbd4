// The innermost scope of many byte offsets against one finished scope list, in O(log n) each
// instead of a pass over every scope per offset.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "graph/types.hpp"

namespace vornik::extract {

class ScopeIndex {
 public:
  /// Indexes a copy of the spans; later changes to the list are not seen.
  explicit ScopeIndex(std::span<const graph::Scope> scopes);

  /// The scope containing `offset` (start <= offset < end) with the smallest span; of equally
  /// small spans the one later in the list. None when no scope contains it.
  std::optional<std::uint64_t> innermost(std::uint64_t offset) const;

  /// innermost(offset) for offsets that mostly ascend, as the references of one pass do:
  /// `piece` (0 at first) remembers where the last offset fell, and a near one is found from
  /// there without a search.
  std::optional<std::uint64_t> innermost(std::uint64_t offset, std::size_t& piece) const;

 private:
  struct Best {
    std::uint64_t size = 0;
    std::uint64_t index = kNone;
  };
  static constexpr std::uint64_t kNone = UINT64_MAX;
  static bool better(const Best& a, const Best& b) noexcept;  // is a preferred over b
  std::optional<std::uint64_t> answer(std::size_t piece) const;

  std::vector<std::uint64_t> cuts_;     // sorted distinct span bounds; elementary pieces lie between
  std::vector<std::uint64_t> answers_;  // per piece: the innermost scope covering it, or kNone
};

}  // namespace vornik::extract
