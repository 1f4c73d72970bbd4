// A segment tree over the elementary pieces between span bounds: each scope is stored at the
// O(log n) tree nodes that cover its pieces, and a piece's answer is the best scope on the path
// from it up to the root. "Best" is a total order (smaller span, then later index), so the order
// in which scopes are stored does not matter. Every piece's answer is worked out once, top down,
// so that a lookup is one binary search.
#include "extract/scope_index.hpp"

#include <algorithm>

namespace vornik::extract {

bool ScopeIndex::better(const Best& a, const Best& b) noexcept {
  if (a.index == kNone) return false;
  if (b.index == kNone) return true;
  if (a.size != b.size) return a.size < b.size;
  return a.index > b.index;
}

ScopeIndex::ScopeIndex(std::span<const graph::Scope> scopes) {
  // Empty and reversed spans contain no offset.
  const auto contains_any = [](const graph::Scope& scope) { return scope.span.start < scope.span.end; };
  cuts_.reserve(2 * scopes.size());
  for (const graph::Scope& scope : scopes) {
    if (!contains_any(scope)) continue;
    cuts_.push_back(scope.span.start);
    cuts_.push_back(scope.span.end);
  }
  std::sort(cuts_.begin(), cuts_.end());
  cuts_.erase(std::unique(cuts_.begin(), cuts_.end()), cuts_.end());
  if (cuts_.size() < 2) return;
  const std::size_t leaves = cuts_.size() - 1;
  std::vector<Best> tree(2 * leaves, Best{});

  const auto cut_index = [&](std::uint64_t bound) {
    return static_cast<std::size_t>(std::lower_bound(cuts_.begin(), cuts_.end(), bound) - cuts_.begin());
  };
  for (std::size_t i = 0; i < scopes.size(); ++i) {
    const graph::Scope& scope = scopes[i];
    if (!contains_any(scope)) continue;
    const Best candidate{scope.span.end - scope.span.start, i};
    // Pieces [lo, hi) are covered; walk the bottom-up segment tree over them.
    for (std::size_t lo = cut_index(scope.span.start) + leaves, hi = cut_index(scope.span.end) + leaves; lo < hi;
         lo /= 2, hi /= 2) {
      if (lo & 1) {
        if (better(candidate, tree[lo])) tree[lo] = candidate;
        ++lo;
      }
      if (hi & 1) {
        --hi;
        if (better(candidate, tree[hi])) tree[hi] = candidate;
      }
    }
  }
  // A node's parent has the smaller number: in increasing order each node sees its path's best.
  for (std::size_t node = 2; node < 2 * leaves; ++node) {
    if (better(tree[node / 2], tree[node])) tree[node] = tree[node / 2];
  }
  answers_.reserve(leaves);
  for (std::size_t piece = 0; piece < leaves; ++piece) answers_.push_back(tree[leaves + piece].index);
}

std::optional<std::uint64_t> ScopeIndex::answer(std::size_t piece) const {
  if (answers_[piece] == kNone) return std::nullopt;
  return answers_[piece];
}

std::optional<std::uint64_t> ScopeIndex::innermost(std::uint64_t offset) const {
  if (answers_.empty() || offset < cuts_.front() || offset >= cuts_.back()) return std::nullopt;
  return answer(static_cast<std::size_t>(std::upper_bound(cuts_.begin(), cuts_.end(), offset) - cuts_.begin()) - 1);
}

std::optional<std::uint64_t> ScopeIndex::innermost(std::uint64_t offset, std::size_t& piece) const {
  if (answers_.empty() || offset < cuts_.front() || offset >= cuts_.back()) return std::nullopt;
  // Piece p spans [cuts_[p], cuts_[p + 1]); look a few pieces on from the last before searching.
  constexpr std::size_t kNearPieces = 4;
  if (piece < answers_.size() && cuts_[piece] <= offset) {
    for (std::size_t step = 0; step < kNearPieces && piece < answers_.size(); ++step, ++piece) {
      if (offset < cuts_[piece + 1]) return answer(piece);
    }
  }
  piece = static_cast<std::size_t>(std::upper_bound(cuts_.begin(), cuts_.end(), offset) - cuts_.begin()) - 1;
  return answer(piece);
}

}  // namespace vornik::extract
