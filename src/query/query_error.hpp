// The errors of the query index: a graph that repeats a symbol identifier or an edge key, or one
// too large for the index's 32-bit positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "graph/types.hpp"

namespace vornik::query {

class QueryError {
 public:
  enum class Kind : std::uint8_t { DuplicateSymbolId, DuplicateEdgeKey, TooLarge };

  /// The counts of a graph the index cannot number.
  struct Size {
    std::size_t symbols = 0;
    std::size_t edges = 0;
    friend bool operator==(const Size&, const Size&) = default;
  };

  [[nodiscard]] static QueryError duplicate_symbol_id(graph::SymbolId id) { return QueryError(std::move(id)); }
  [[nodiscard]] static QueryError duplicate_edge_key(graph::EdgeKey key) { return QueryError(std::move(key)); }
  [[nodiscard]] static QueryError too_large(Size size) { return QueryError(size); }

  Kind kind() const noexcept { return static_cast<Kind>(payload_.index()); }
  /// The repeated identifier; null for DuplicateEdgeKey.
  const graph::SymbolId* symbol_id() const noexcept { return std::get_if<graph::SymbolId>(&payload_); }
  /// The repeated key; null for DuplicateSymbolId.
  const graph::EdgeKey* edge_key() const noexcept { return std::get_if<graph::EdgeKey>(&payload_); }
  /// The graph's counts; null unless TooLarge.
  const Size* size() const noexcept { return std::get_if<Size>(&payload_); }

  /// The whole message: "duplicate symbol id: " and the display string, or
  /// "duplicate edge key: " and the key's debug form, or "graph too large: " and the counts.
  [[nodiscard]] std::string text() const;
  /// DuplicateSymbolId(SymbolId(..)), DuplicateEdgeKey(EdgeKey { .. }) or TooLarge { .. }.
  [[nodiscard]] std::string debug_text() const;

  friend bool operator==(const QueryError&, const QueryError&) = default;

 private:
  explicit QueryError(graph::SymbolId id) : payload_(std::move(id)) {}
  explicit QueryError(graph::EdgeKey key) : payload_(std::move(key)) {}
  explicit QueryError(Size size) : payload_(size) {}

  std::variant<graph::SymbolId, graph::EdgeKey, Size> payload_;
};

}  // namespace vornik::query
