// Input and output of the impact walk (GraphIndex::impact, index.hpp): which symbols reach a
// root through passing edges, level by level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graph/types.hpp"
#include "query/edge_filter.hpp"

namespace vornik::query {

struct ImpactParams {
  std::size_t limit = 0;        // most rows the result may hold
  std::uint32_t max_depth = 0;  // levels walked; rows have depth 1 to max_depth
  EdgeFilter filter;            // every followed edge passes it
};

struct ImpactStep {
  graph::SymbolId symbol;  // the symbol reached
  graph::SymbolId parent;  // one level nearer the root (the root at depth 1)
  std::uint32_t depth = 0;
  graph::Confidence path_confidence = graph::Confidence::Exact;  // weakest confidence on the path
  graph::Edge via;  // from `symbol` to `parent`
  friend bool operator==(const ImpactStep&, const ImpactStep&) = default;
};

struct ImpactResult {
  std::vector<ImpactStep> steps;  // level by level, ascending identifiers within a level
  bool truncated = false;         // a bound left out a symbol that reaches the root
  friend bool operator==(const ImpactResult&, const ImpactResult&) = default;
};

}  // namespace vornik::query
