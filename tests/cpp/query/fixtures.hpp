// Small builders for query tests: identifiers, symbols, edges and random graphs.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "graph/types.hpp"
#include "query/edge_filter.hpp"

namespace vornik::query::testing {

using graph::Confidence;
using graph::Edge;
using graph::EdgeKey;
using graph::Provenance;
using graph::RefRole;
using graph::Symbol;
using graph::SymbolId;

/// A global rust identifier with one Term step.
SymbolId global_id(std::string name, std::string lang = "rust");
SymbolId local_id(std::string file, std::string id);
Symbol make_symbol(SymbolId id, std::string name);

struct EdgeSpec {
  SymbolId from, to;
  RefRole role = RefRole::Call;
  Confidence confidence = Confidence::Exact;
  Provenance provenance = Provenance::SymbolTable;
  std::string file = "a.rs";
  std::uint64_t byte = 0;
};
Edge make_edge(EdgeSpec spec);

/// Edges of at least this confidence, any role and provenance.
inline EdgeFilter at_least(Confidence c) { return {c, std::nullopt, std::nullopt}; }
/// Every filter: 4 confidences x (no role + 7 roles) x (no provenance + 8 provenances).
std::vector<EdgeFilter> all_filters();

/// A random graph over `node_count` identifiers (globals and locals, some without a symbol),
/// with distinct edge keys; small value ranges so ties and parallel edges are common.
graph::Vornik random_graph(std::mt19937& rng, std::size_t node_count, std::size_t edge_count);
/// The identifiers random_graph(.., node_count, ..) draws from, plus one the graph never holds.
std::vector<SymbolId> random_graph_ids(std::size_t node_count);

}  // namespace vornik::query::testing
