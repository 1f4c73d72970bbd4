// Builds the index (ranks, sorted edges, key lists) and answers the symbol lookups and adjacency.
#include "query/index.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "query/order.hpp"
#include "symbol/descriptor.hpp"

namespace vornik::query {
namespace {

using graph::Edge;
using graph::SymbolId;

// Gives each distinct identifier a number in first-seen order; a hash map, because the same
// handle comes back on every edge and value comparisons of identifiers are the costly part.
class Interner {
 public:
  explicit Interner(std::size_t expected) { number_of_.reserve(expected); }
  /// The identifier's number and whether it was new.
  std::pair<std::uint32_t, bool> intern(const SymbolId& id) {
    auto [it, inserted] = number_of_.try_emplace(id, static_cast<std::uint32_t>(ids_.size()));
    if (inserted) ids_.push_back(id);
    return {it->second, inserted};
  }
  std::vector<SymbolId>& ids() noexcept { return ids_; }

 private:
  std::unordered_map<SymbolId, std::uint32_t> number_of_;
  std::vector<SymbolId> ids_;
};

// The canonical key order of two edges whose endpoints are already ranked; ties fall to `a < b`
// so the sort is stable on input positions.
struct EdgeKeyLess {
  const std::vector<Edge>& edges;
  const std::vector<std::uint32_t>& from;
  const std::vector<std::uint32_t>& to;

  std::strong_ordering cmp(std::uint32_t a, std::uint32_t b) const noexcept {
    if (auto c = from[a] <=> from[b]; c != 0) return c;
    if (auto c = to[a] <=> to[b]; c != 0) return c;
    const Edge& x = edges[a];
    const Edge& y = edges[b];
    if (auto c = x.role <=> y.role; c != 0) return c;
    if (auto c = symbol::compare_bytes(x.occ.file, y.occ.file); c != 0) return c;
    if (auto c = x.occ.byte <=> y.occ.byte; c != 0) return c;
    return x.provenance <=> y.provenance;
  }
  bool operator()(std::uint32_t a, std::uint32_t b) const noexcept {
    auto c = cmp(a, b);
    return c != 0 ? c < 0 : a < b;
  }
};

// Prefix sums of per-rank counts: begin[r] .. begin[r + 1] is rank r's slice.
std::vector<std::uint32_t> slice_starts(const std::vector<std::uint32_t>& rank_of_item, std::size_t rank_count) {
  std::vector<std::uint32_t> begin(rank_count + 1, 0);
  for (std::uint32_t rank : rank_of_item) ++begin[rank + 1];
  std::partial_sum(begin.begin(), begin.end(), begin.begin());
  return begin;
}

// The slice of `sorted` (ordered by text first) whose text equals `text` byte for byte.
template <class TextOf>
auto text_range(const std::vector<std::uint32_t>& sorted, std::string_view text, TextOf text_of) {
  auto first = std::partition_point(sorted.begin(), sorted.end(),
                                    [&](std::uint32_t i) { return symbol::compare_bytes(text_of(i), text) < 0; });
  auto last = std::partition_point(first, sorted.end(),
                                   [&](std::uint32_t i) { return symbol::compare_bytes(text_of(i), text) == 0; });
  return std::pair(first, last);
}

}  // namespace

bool fits_positions(std::size_t symbols, std::size_t edges) noexcept {
  // symbols + 2 * edges < max, written so that no sum can wrap.
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  return symbols < kMax && edges < (kMax - symbols + 1) / 2;
}

std::expected<GraphIndex, QueryError> GraphIndex::build(graph::Vornik graph) {
  std::vector<graph::Symbol>& symbols = graph.symbols;
  std::vector<Edge>& edges = graph.edges;
  // Ranks and positions are 32-bit.
  if (!fits_positions(symbols.size(), edges.size()))
    return std::unexpected(QueryError::too_large({symbols.size(), edges.size()}));

  // Symbols first, in list order, so the first repeated identifier is the one reported.
  Interner interner(symbols.size() + edges.size());
  std::vector<std::uint32_t> symbol_number(symbols.size());
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    auto [number, is_new] = interner.intern(symbols[i].id);
    if (!is_new) return std::unexpected(QueryError::duplicate_symbol_id(symbols[i].id));
    symbol_number[i] = number;
  }
  std::vector<std::uint32_t> from(edges.size());
  std::vector<std::uint32_t> to(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    from[i] = interner.intern(edges[i].from).first;
    to[i] = interner.intern(edges[i].to).first;
  }

  // Rank every identifier once; from here on, comparing ranks is comparing identifiers.
  GraphIndex index;
  std::vector<SymbolId>& seen = interner.ids();
  std::vector<Rank> by_id(seen.size());
  std::iota(by_id.begin(), by_id.end(), Rank{0});
  std::sort(by_id.begin(), by_id.end(), [&](Rank a, Rank b) { return seen[a].cmp(seen[b]) < 0; });
  std::vector<Rank> rank_of_number(seen.size());
  index.ids_.reserve(seen.size());
  for (Rank rank = 0; rank < by_id.size(); ++rank) {
    rank_of_number[by_id[rank]] = rank;
    index.ids_.push_back(std::move(seen[by_id[rank]]));
  }
  for (auto& n : symbol_number) n = rank_of_number[n];
  for (auto& n : from) n = rank_of_number[n];
  for (auto& n : to) n = rank_of_number[n];

  // Edges by canonical key; equal keys end up side by side, input order among them.
  std::vector<Pos> edge_order(edges.size());
  std::iota(edge_order.begin(), edge_order.end(), Pos{0});
  EdgeKeyLess key_less{edges, from, to};
  std::sort(edge_order.begin(), edge_order.end(), key_less);
  std::size_t first_repeat = edges.size();
  for (std::size_t k = 1; k < edge_order.size(); ++k) {
    if (key_less.cmp(edge_order[k - 1], edge_order[k]) == 0)
      first_repeat = std::min<std::size_t>(first_repeat, edge_order[k]);
  }
  if (first_repeat < edges.size())
    return std::unexpected(QueryError::duplicate_edge_key(edges[first_repeat].key()));

  // Symbols by identifier, then by name.
  std::vector<std::uint32_t> symbol_order(symbols.size());
  std::iota(symbol_order.begin(), symbol_order.end(), 0u);
  std::sort(symbol_order.begin(), symbol_order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return symbol_number[a] < symbol_number[b]; });
  index.symbols_.reserve(symbols.size());
  for (std::uint32_t i : symbol_order) index.symbols_.push_back(std::move(symbols[i]));
  std::vector<graph::Symbol>().swap(symbols);
  index.by_name_.resize(index.symbols_.size());
  std::iota(index.by_name_.begin(), index.by_name_.end(), 0u);
  std::sort(index.by_name_.begin(), index.by_name_.end(), [&](std::uint32_t a, std::uint32_t b) {
    auto c = symbol::compare_bytes(index.symbols_[a].name, index.symbols_[b].name);
    return c != 0 ? c < 0 : a < b;
  });

  // Display strings: one per identifier, computed once.
  index.scip_end_.reserve(index.ids_.size());
  for (const SymbolId& id : index.ids_) {
    id.push_scip_string(index.scip_text_);
    index.scip_end_.push_back(index.scip_text_.size());
  }
  index.scip_text_.shrink_to_fit();
  index.by_scip_.resize(index.ids_.size());
  std::iota(index.by_scip_.begin(), index.by_scip_.end(), Rank{0});
  std::sort(index.by_scip_.begin(), index.by_scip_.end(), [&](Rank a, Rank b) {
    auto c = symbol::compare_bytes(index.scip_of(a), index.scip_of(b));
    return c != 0 ? c < 0 : a < b;
  });

  // The edges themselves, moved into key order; outgoing slices follow from that order,
  // incoming ones come from a stable counting sort by `to`.
  std::vector<Rank> to_by_pos(edges.size());
  index.edges_.reserve(edges.size());
  index.from_rank_.reserve(edges.size());
  for (Pos pos = 0; pos < edge_order.size(); ++pos) {
    Pos input = edge_order[pos];
    index.edges_.push_back(std::move(edges[input]));
    index.from_rank_.push_back(from[input]);
    to_by_pos[pos] = to[input];
  }
  std::vector<Edge>().swap(edges);
  index.outgoing_begin_ = slice_starts(index.from_rank_, index.ids_.size());
  index.incoming_begin_ = slice_starts(to_by_pos, index.ids_.size());
  index.incoming_.resize(index.edges_.size());
  std::vector<Pos> fill(index.incoming_begin_.begin(), index.incoming_begin_.end() - 1);
  for (Pos pos = 0; pos < to_by_pos.size(); ++pos) index.incoming_[fill[to_by_pos[pos]]++] = pos;
  return index;
}

std::optional<GraphIndex::Rank> GraphIndex::rank_of(const graph::SymbolId& id) const noexcept {
  auto it = std::lower_bound(ids_.begin(), ids_.end(), id,
                             [](const SymbolId& a, const SymbolId& b) { return a.cmp(b) < 0; });
  if (it == ids_.end() || *it != id) return std::nullopt;
  return static_cast<Rank>(it - ids_.begin());
}

std::string_view GraphIndex::scip_of(Rank rank) const noexcept {
  std::size_t begin = rank == 0 ? 0 : scip_end_[rank - 1];
  return std::string_view(scip_text_).substr(begin, scip_end_[rank] - begin);
}

std::span<const GraphIndex::Pos> GraphIndex::incoming_of(Rank rank) const noexcept {
  return std::span<const Pos>(incoming_).subspan(incoming_begin_[rank],
                                                 incoming_begin_[rank + 1] - incoming_begin_[rank]);
}

const graph::Symbol* GraphIndex::symbol(const graph::SymbolId& id) const noexcept {
  auto it = std::lower_bound(symbols_.begin(), symbols_.end(), id,
                             [](const graph::Symbol& s, const SymbolId& key) { return s.id.cmp(key) < 0; });
  if (it == symbols_.end() || it->id != id) return nullptr;
  return &*it;
}

std::vector<const graph::Symbol*> GraphIndex::symbols_named(std::string_view name) const {
  auto [first, last] =
      text_range(by_name_, name, [this](std::uint32_t i) -> std::string_view { return symbols_[i].name; });
  std::vector<const graph::Symbol*> found;
  found.reserve(static_cast<std::size_t>(last - first));
  for (auto it = first; it != last; ++it) found.push_back(&symbols_[*it]);
  return found;
}

std::vector<const graph::SymbolId*> GraphIndex::ids_with_scip(std::string_view scip) const {
  auto [first, last] = text_range(by_scip_, scip, [this](Rank rank) { return scip_of(rank); });
  std::vector<const graph::SymbolId*> found;
  found.reserve(static_cast<std::size_t>(last - first));
  for (auto it = first; it != last; ++it) found.push_back(&ids_[*it]);
  return found;
}

std::vector<const graph::Edge*> GraphIndex::adjacent(EdgeSide side, const graph::SymbolId& id,
                                                     const EdgeFilter& filter) const {
  std::vector<const Edge*> kept;
  auto rank = rank_of(id);
  if (!rank) return kept;
  auto keep = [&](Pos pos) {
    if (filter.passes(edges_[pos])) kept.push_back(&edges_[pos]);
  };
  switch (side) {
    case EdgeSide::Outgoing:
      for (Pos pos = outgoing_begin_[*rank]; pos < outgoing_begin_[*rank + 1]; ++pos) keep(pos);
      break;
    case EdgeSide::Incoming:
      for (Pos pos : incoming_of(*rank)) keep(pos);
      break;
  }
  return kept;
}

}  // namespace vornik::query
