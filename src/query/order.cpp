/*
 * Identifier order is SymbolId::cmp and key order is EdgeKey's <=>; cmp_edge_to_key compares an
 * edge's fields in place so page reads can binary-search against a cursor.
 */
#include "query/order.hpp"

#include "symbol/descriptor.hpp"

namespace vornik::query {

std::strong_ordering cmp_symbol_ids(const graph::SymbolId& a, const graph::SymbolId& b) noexcept {
  return a.cmp(b);
}

std::strong_ordering cmp_edge_keys(const graph::EdgeKey& a, const graph::EdgeKey& b) noexcept { return a <=> b; }

std::strong_ordering cmp_edge_to_key(const graph::Edge& edge, const graph::EdgeKey& key) noexcept {
  if (auto c = edge.from.cmp(key.from); c != 0) return c;
  if (auto c = edge.to.cmp(key.to); c != 0) return c;
  if (auto c = edge.role <=> key.role; c != 0) return c;
  // This field order must agree with EdgeKeyLess, which sorts edges_, or page_by's partition_point
  // lands wrongly.
  if (auto c = symbol::compare_bytes(edge.occ.file, key.occurrence_file); c != 0) return c;
  if (auto c = edge.occ.byte <=> key.occurrence_byte; c != 0) return c;
  return edge.provenance <=> key.provenance;
}

}  // namespace vornik::query
