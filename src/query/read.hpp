// One page of a paged edge read: owned edges and the cursor for the next page.
#pragma once

#include <optional>
#include <vector>

#include "graph/types.hpp"

namespace vornik::query {

/// Reads run by GraphIndex::incoming and GraphIndex::outgoing (index.hpp).
struct Page {
  std::vector<graph::Edge> items;      // copies, in canonical edge-key order
  std::optional<graph::EdgeKey> next;  // present exactly when a further edge passes; the last item's key
  friend bool operator==(const Page&, const Page&) = default;
};

/// The page size of the impact walk.
inline constexpr std::size_t kImpactPageLimit = 256;

}  // namespace vornik::query
