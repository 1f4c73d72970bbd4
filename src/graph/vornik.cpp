// Letting go of a graph.
#include "graph/types.hpp"

namespace vornik::graph {

Vornik::~Vornik() {
  // An edge's target lies in a block of its own, far from the other edges' targets, and dropping
  // its count waits on that line: one miss after another, edge by edge. Fetched a few edges ahead,
  // the misses overlap. Sources and paths are shared by the edges of one file and go in order.
  constexpr std::size_t kAhead = 8;
  for (std::size_t idx = 0; idx < edges.size(); ++idx) {
    if (idx + kAhead < edges.size()) __builtin_prefetch(edges[idx + kAhead].to.block_address(), 1);
    edges[idx].to = SymbolId();
  }
}

}  // namespace vornik::graph
