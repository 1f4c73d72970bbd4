// Which edges an edge query keeps: a lowest confidence, and optionally one role and one provenance.
#pragma once

#include <optional>

#include "graph/types.hpp"

namespace vornik::query {

struct EdgeFilter {
  graph::Confidence min_confidence = graph::Confidence::Heuristic;  // Heuristic lets every edge pass
  std::optional<graph::RefRole> role;                               // none: every role
  std::optional<graph::Provenance> provenance;                      // none: every provenance

  /// True when the edge meets all three tests.
  bool passes(const graph::Edge& edge) const noexcept {
    return edge.confidence >= min_confidence && (!role || *role == edge.role) &&
           (!provenance || *provenance == edge.provenance);
  }
  friend bool operator==(const EdgeFilter&, const EdgeFilter&) = default;
};

}  // namespace vornik::query
