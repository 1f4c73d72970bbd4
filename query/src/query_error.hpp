// The one error of the query index: a graph that repeats a symbol identifier or an edge key.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "graph/types.hpp"

namespace vornik::query {

class QueryError {
 public:
  enum class Kind : std::uint8_t { DuplicateSymbolId, DuplicateEdgeKey };

  [[nodiscard]] static QueryError duplicate_symbol_id(graph::SymbolId id) { return QueryError(std::move(id)); }
  [[nodiscard]] static QueryError duplicate_edge_key(graph::EdgeKey key) { return QueryError(std::move(key)); }

  Kind kind() const noexcept { return static_cast<Kind>(payload_.index()); }
  /// The repeated identifier; null for DuplicateEdgeKey.
  const graph::SymbolId* symbol_id() const noexcept { return std::get_if<graph::SymbolId>(&payload_); }
  /// The repeated key; null for DuplicateSymbolId.
  const graph::EdgeKey* edge_key() const noexcept { return std::get_if<graph::EdgeKey>(&payload_); }

  /// The whole message: "duplicate symbol id: " and the display string, or
  /// "duplicate edge key: " and the key's debug form.
  [[nodiscard]] std::string text() const;
  /// DuplicateSymbolId(SymbolId(..)) or DuplicateEdgeKey(EdgeKey { .. }).
  [[nodiscard]] std::string debug_text() const;

  friend bool operator==(const QueryError&, const QueryError&) = default;

 private:
  explicit QueryError(graph::SymbolId id) : payload_(std::move(id)) {}
  explicit QueryError(graph::EdgeKey key) : payload_(std::move(key)) {}

  std::variant<graph::SymbolId, graph::EdgeKey> payload_;
};

}  // namespace vornik::query
