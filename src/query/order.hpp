// The canonical orders of the query index: identifiers, edge keys, and an edge's key read in place.
#pragma once

#include <compare>

#include "graph/types.hpp"

namespace vornik::query {

/// Every global identifier before every local one; texts bytewise (unsigned), a proper prefix first.
std::strong_ordering cmp_symbol_ids(const graph::SymbolId& a, const graph::SymbolId& b) noexcept;

/// from, to, role, occurrence file bytewise, occurrence byte, provenance; the first difference decides.
std::strong_ordering cmp_edge_keys(const graph::EdgeKey& a, const graph::EdgeKey& b) noexcept;

/// cmp_edge_keys(edge.key(), key) without building the key (no string copy).
std::strong_ordering cmp_edge_to_key(const graph::Edge& edge, const graph::EdgeKey& key) noexcept;

}  // namespace vornik::query
