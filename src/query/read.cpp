// Paged edge reads: the cursor is found by binary search and a read stops one edge after
// its page, so reading a whole list of n edges costs O(n + pages * log n).
#include <algorithm>
#include <ranges>

#include "query/index.hpp"
#include "query/order.hpp"

namespace vornik::query {
namespace {

// Turns positions of edges sorted by canonical key into one page after `after`.
template <class Positions>
Page page_by(const std::vector<graph::Edge>& edges, const Positions& positions, const EdgeFilter& filter,
             const std::optional<graph::EdgeKey>& after, std::size_t page_limit) {
  Page page;
  if (page_limit == 0) return page;
  auto it = positions.begin();
  if (after) {
    it = std::ranges::partition_point(
        positions, [&](auto pos) { return cmp_edge_to_key(edges[pos], *after) <= 0; });
  }
  for (; it != positions.end(); ++it) {
    const graph::Edge& edge = edges[*it];
    if (!filter.passes(edge)) continue;
    if (page.items.size() == page_limit) {
      page.next = page.items.back().key();
      break;
    }
    page.items.push_back(edge);
  }
  return page;
}

}  // namespace

Page GraphIndex::read_page(EdgeSide side, const graph::SymbolId& id, const EdgeFilter& filter,
                           const std::optional<graph::EdgeKey>& after, std::size_t page_limit) const {
  auto rank = rank_of(id);
  if (!rank) return {};
  switch (side) {
    case EdgeSide::Incoming: return page_by(edges_, incoming_of(*rank), filter, after, page_limit);
    case EdgeSide::Outgoing:
      return page_by(edges_, std::views::iota(outgoing_begin_[*rank], outgoing_begin_[*rank + 1]), filter, after,
                     page_limit);
  }
  return {};
}

Page GraphIndex::incoming(const graph::SymbolId& id, const EdgeFilter& filter,
                          const std::optional<graph::EdgeKey>& after, std::size_t page_limit) const {
  return read_page(EdgeSide::Incoming, id, filter, after, page_limit);
}

Page GraphIndex::outgoing(const graph::SymbolId& id, const EdgeFilter& filter,
                          const std::optional<graph::EdgeKey>& after, std::size_t page_limit) const {
  return read_page(EdgeSide::Outgoing, id, filter, after, page_limit);
}

}  // namespace vornik::query
