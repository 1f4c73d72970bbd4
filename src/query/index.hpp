// File: the immutable query index over one resolved graph.
//
//   auto index = GraphIndex::build(std::move(graph));     // QueryError on a repeated id or edge key
//   if (!index) return index.error().text();
//   const Symbol* s = index->symbol(id);                   // lookups borrow from the index
//   auto callers = index->adjacent(EdgeSide::Incoming, id, EdgeFilter{});
//   Page page = index->incoming(id, filter, std::nullopt, 256);  // then after = page.next
//   ImpactResult rows = index->impact(id, {.limit = 100, .max_depth = 3, .filter = {}});
//
// Storage is compact: one vector of edges sorted by the canonical key order, every other
// list holds positions into it, and identifiers are ranked once so that rank order is the
// canonical identifier order. Nothing changes after the build; any number of readers may
// share one index.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/types.hpp"
#include "query/edge_filter.hpp"
#include "query/impact.hpp"
#include "query/query_error.hpp"
#include "query/read.hpp"

namespace vornik::query {

/// Which edges of a symbol: those that end at it, or those that start at it.
enum class EdgeSide : std::uint8_t { Incoming, Outgoing };

/// Whether the index can number a graph of this size: every symbol and edge endpoint gets a
/// 32-bit position.
bool fits_positions(std::size_t symbols, std::size_t edges) noexcept;

class GraphIndex {
 public:
  /// Takes over the graph. Fails when the graph is too large to number (fits_positions), then on
  /// the first symbol (in list order) that repeats an earlier symbol's identifier, else on the
  /// first edge that repeats an earlier edge's key; symbols are checked before edges. Edge
  /// endpoints need not be symbols of the graph.
  [[nodiscard]] static std::expected<GraphIndex, QueryError> build(graph::Vornik graph);

  /// The symbol with this identifier, or null (also for an id that is only an edge endpoint).
  const graph::Symbol* symbol(const graph::SymbolId& id) const noexcept;
  /// Symbols whose `name` is exactly `name` (bytewise, no trimming), in identifier order.
  std::vector<const graph::Symbol*> symbols_named(std::string_view name) const;
  /// Identifiers (of symbols and of bare edge endpoints) whose display string is exactly `scip`,
  /// in identifier order. The text is not parsed: another spelling finds nothing.
  std::vector<const graph::SymbolId*> ids_with_scip(std::string_view scip) const;

  /// The edges of `id` on one side that pass the filter, in canonical edge-key order;
  /// empty for an unknown identifier.
  std::vector<const graph::Edge*> adjacent(EdgeSide side, const graph::SymbolId& id,
                                           const EdgeFilter& filter) const;

  /// One page of the passing edges whose `to` is `id`: the first `page_limit` with a key
  /// strictly greater than `after` (all when `after` is absent). `next` is set exactly when a
  /// further edge passes. `page_limit` must be at least 1; 0 gives an empty page.
  Page incoming(const graph::SymbolId& id, const EdgeFilter& filter, const std::optional<graph::EdgeKey>& after,
                std::size_t page_limit) const;
  /// As `incoming`, for the edges whose `from` is `id`.
  Page outgoing(const graph::SymbolId& id, const EdgeFilter& filter, const std::optional<graph::EdgeKey>& after,
                std::size_t page_limit) const;

  /// Breadth-first walk over passing incoming edges from `root`: one row per symbol reached,
  /// with its shortest depth, the best path confidence and the edge it was reached through.
  /// Never fails; an unknown root gives no rows and `truncated` false.
  ImpactResult impact(const graph::SymbolId& root, const ImpactParams& params) const;

  /// Every identifier the index knows (symbols and edge endpoints), in identifier order.
  std::span<const graph::SymbolId> ids() const noexcept { return ids_; }

 private:
  using Rank = std::uint32_t;  // position in ids_; rank order is identifier order
  using Pos = std::uint32_t;   // position in edges_; position order is edge-key order

  GraphIndex() = default;

  std::optional<Rank> rank_of(const graph::SymbolId& id) const noexcept;
  std::string_view scip_of(Rank rank) const noexcept;
  /// Edge positions of one rank on one side, in key order.
  std::span<const Pos> incoming_of(Rank rank) const noexcept;
  Page read_page(EdgeSide side, const graph::SymbolId& id, const EdgeFilter& filter,
                 const std::optional<graph::EdgeKey>& after, std::size_t page_limit) const;

  std::vector<graph::Symbol> symbols_;   // by identifier
  std::vector<std::uint32_t> by_name_;   // positions in symbols_, by (name, identifier)
  std::vector<graph::SymbolId> ids_;     // every known identifier, by identifier
  std::string scip_text_;                // display strings of ids_, concatenated
  std::vector<std::size_t> scip_end_;    // end of each rank's display string in scip_text_
  std::vector<Rank> by_scip_;            // ranks, by (display string, identifier)
  std::vector<graph::Edge> edges_;       // by canonical key
  std::vector<Rank> from_rank_;          // rank of edges_[pos].from
  std::vector<Pos> outgoing_begin_;      // outgoing edges of rank r: edges_[begin[r], begin[r + 1])
  std::vector<Pos> incoming_;            // edge positions, by (to, key)
  std::vector<Pos> incoming_begin_;      // incoming edges of rank r: incoming_[begin[r], begin[r + 1])
};

}  // namespace vornik::query
