// The impact walk: breadth-first over passing incoming edges, one row per symbol reached.
// Identifiers are handled as ranks, whose order is the identifier order, so a level's rows
// come out in identifier order by sorting integers.
#include <algorithm>
#include <unordered_map>

#include "query/index.hpp"

namespace vornik::query {
namespace {

using graph::Confidence;

// The best way found so far to reach one symbol of the next level.
struct Candidate {
  std::uint32_t symbol;  // rank of the edge's `from`
  std::uint32_t edge;    // position of the edge; position order is edge-key order
  std::uint32_t parent;  // rank of the frontier symbol the edge ends at
  Confidence path_confidence;

  // Highest path confidence, then smallest edge key, then smallest parent.
  bool is_better_than(const Candidate& present) const noexcept {
    if (path_confidence != present.path_confidence) return path_confidence > present.path_confidence;
    if (edge != present.edge) return edge < present.edge;
    return parent < present.parent;
  }
};

struct FrontierStep {
  std::uint32_t symbol;
  Confidence path_confidence;
};

class VisitedSet {
 public:
  explicit VisitedSet(std::size_t size) : words_((size + 63) / 64, 0) {}
  bool contains(std::uint32_t rank) const noexcept { return (words_[rank / 64] >> (rank % 64)) & 1u; }
  void insert(std::uint32_t rank) noexcept { words_[rank / 64] |= std::uint64_t{1} << (rank % 64); }

 private:
  std::vector<std::uint64_t> words_;
};

}  // namespace

ImpactResult GraphIndex::impact(const graph::SymbolId& root, const ImpactParams& params) const {
  ImpactResult result;
  auto root_rank = rank_of(root);
  if (!root_rank) return result;  // unknown: no incoming edges

  VisitedSet visited(ids_.size());
  visited.insert(*root_rank);
  std::vector<FrontierStep> frontier{{*root_rank, Confidence::Exact}};
  std::vector<FrontierStep> next_frontier;
  std::vector<Candidate> candidates;
  std::unordered_map<Rank, std::size_t> slot_of;  // candidate index per symbol rank
  std::uint32_t depth = 0;

  for (;;) {
    // When no further row can be emitted, the level is read only to settle `truncated`,
    // and one passing caller settles it.
    const bool flag_only = depth == params.max_depth || result.steps.size() >= params.limit;
    candidates.clear();
    slot_of.clear();
    for (const FrontierStep& entry : frontier) {
      for (Pos pos : incoming_of(entry.symbol)) {
        const graph::Edge& edge = edges_[pos];
        if (!params.filter.passes(edge) || visited.contains(from_rank_[pos])) continue;
        Candidate candidate{from_rank_[pos], pos, entry.symbol, std::min(edge.confidence, entry.path_confidence)};
        auto [slot, is_new] = slot_of.try_emplace(candidate.symbol, candidates.size());
        if (is_new) candidates.push_back(candidate);
        else if (candidate.is_better_than(candidates[slot->second])) candidates[slot->second] = candidate;
        if (flag_only) break;
      }
      if (flag_only && !candidates.empty()) break;
    }

    if (candidates.empty()) return result;
    if (depth == params.max_depth) {
      result.truncated = true;
      return result;
    }
    const std::size_t remaining = result.steps.size() >= params.limit ? 0 : params.limit - result.steps.size();
    ++depth;
    const std::size_t taken = std::min(candidates.size(), remaining);
    auto by_symbol = [](const Candidate& a, const Candidate& b) { return a.symbol < b.symbol; };
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(taken), candidates.end(),
                      by_symbol);
    next_frontier.clear();
    for (std::size_t i = 0; i < taken; ++i) {
      const Candidate& c = candidates[i];
      visited.insert(c.symbol);
      next_frontier.push_back({c.symbol, c.path_confidence});
      result.steps.push_back({ids_[c.symbol], ids_[c.parent], depth, c.path_confidence, edges_[c.edge]});
    }
    if (candidates.size() > remaining) {
      result.truncated = true;
      return result;
    }
    std::swap(frontier, next_frontier);
  }
}

}  // namespace vornik::query
