// What both resolvers share: the kept files and merged symbols, definition keys, path tests and edge making.
#include "resolve/support.hpp"

#include <algorithm>
#include <functional>
#include <numeric>
#include <unordered_map>

#include "graph/validate.hpp"
#include "resolve/buckets.hpp"

namespace vornik::resolve {

using graph::ByteSpan;
using graph::Edge;
using graph::FileFacts;
using graph::Symbol;

namespace {

// For items 0 .. count-1, whether each is the first of its equals: open addressing over item
// positions with the table at most half full, so no node is allocated per item.
template <class Hash, class Equal>
std::vector<bool> first_occurrences(std::size_t count, Hash hash, Equal equal) {
  std::size_t capacity = 16;
  while (capacity < count * 2) capacity *= 2;
  constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
  std::vector<std::uint32_t> table(capacity, kEmpty);
  std::vector<bool> first(count, true);
  for (std::size_t idx = 0; idx < count; ++idx) {
    std::size_t at = static_cast<std::size_t>(hash(idx)) & (capacity - 1);
    while (table[at] != kEmpty && !equal(table[at], idx)) at = (at + 1) & (capacity - 1);
    if (table[at] == kEmpty)
      table[at] = static_cast<std::uint32_t>(idx);
    else
      first[idx] = false;
  }
  return first;
}

template <class T>
void keep_marked(std::vector<T>& items, const std::vector<bool>& keep) {
  std::size_t out = 0;
  for (std::size_t idx = 0; idx < items.size(); ++idx) {
    if (!keep[idx]) continue;
    if (out != idx) items[out] = std::move(items[idx]);
    ++out;
  }
  items.resize(out);
}

std::uint64_t mix(std::uint64_t h) noexcept {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  return h ^ (h >> 33);
}

std::size_t edge_key_hash(const Edge& edge) noexcept {
  std::uint64_t h = edge.from.hash();
  h = mix(h ^ edge.to.hash());
  h = mix(h ^ std::hash<std::string_view>{}(edge.occ.file));
  h = mix(h ^ edge.occ.byte);
  h = mix(h ^ (static_cast<std::uint64_t>(edge.role) << 8 | static_cast<std::uint64_t>(edge.provenance)));
  return static_cast<std::size_t>(h);
}

bool same_edge_key(const Edge& a, const Edge& b) noexcept {
  return a.role == b.role && a.provenance == b.provenance && a.occ.byte == b.occ.byte && a.occ.file == b.occ.file &&
         a.from == b.from && a.to == b.to;
}

}  // namespace

std::vector<Symbol> merge_symbols(std::span<const FileFacts* const> kept) {
  std::vector<Symbol> symbols;
  std::size_t total = 0;
  for (const FileFacts* facts : kept) total += facts->symbols.size();
  symbols.reserve(total);
  for (const FileFacts* facts : kept) symbols.insert(symbols.end(), facts->symbols.begin(), facts->symbols.end());
  retain_first_symbol_by_id(symbols);
  return symbols;
}

std::vector<const FileFacts*> dedup_files_last_wins(std::span<const FileFacts> files) {
  std::unordered_map<std::string_view, std::size_t> last_position;
  last_position.reserve(files.size());
  for (std::size_t file_idx = 0; file_idx < files.size(); ++file_idx)
    last_position.insert_or_assign(std::string_view(files[file_idx].file), file_idx);
  std::vector<const FileFacts*> kept;
  kept.reserve(last_position.size());
  for (std::size_t file_idx = 0; file_idx < files.size(); ++file_idx)
    if (last_position.at(files[file_idx].file) == file_idx) kept.push_back(&files[file_idx]);
  return kept;
}

void retain_first_symbol_by_id(std::vector<Symbol>& symbols) {
  const auto first = first_occurrences(
      symbols.size(), [&](std::size_t idx) { return symbols[idx].id.hash(); },
      [&](std::size_t a, std::size_t b) { return symbols[a].id == symbols[b].id; });
  keep_marked(symbols, first);
}

std::vector<std::string_view> normalize_from_path(std::string_view text) {
  std::vector<std::string_view> segments;
  append_from_path(text, segments);
  return segments;
}

void append_from_path(std::string_view text, std::vector<std::string_view>& out) {
  std::size_t begin = 0;
  for (std::size_t pos = 0; pos <= text.size(); ++pos) {
    if (pos < text.size() && text[pos] != '.' && text[pos] != '/' && text[pos] != ':') continue;
    const std::string_view segment = text.substr(begin, pos - begin);
    begin = pos + 1;
    if (segment.empty() || segment == "." || segment == ".." || segment == "self" || segment == "crate" ||
        segment == "super")
      continue;
    out.push_back(segment);
  }
}

std::optional<std::string_view> definition_key(const SymbolId& id) {
  if (const auto* local = id.as_local()) return std::string_view(local->id);
  const auto& steps = id.as_global()->descriptors;
  if (steps.empty()) return std::nullopt;
  return std::string_view(steps.back().name);
}

void namespace_path(const SymbolId& id, std::vector<std::string_view>& out) {
  out.clear();
  const auto* global = id.as_global();
  if (global == nullptr) return;
  for (const auto& step : global->descriptors)
    if (step.kind == symbol::Descriptor::Kind::Namespace) out.emplace_back(step.name);
}

void enclosing_path(const SymbolId& id, std::vector<std::string_view>& out) {
  out.clear();
  const auto* global = id.as_global();
  if (global == nullptr || global->descriptors.empty()) return;
  for (std::size_t step_idx = 0; step_idx + 1 < global->descriptors.size(); ++step_idx)
    out.emplace_back(global->descriptors[step_idx].name);
}

std::vector<std::optional<std::uint32_t>> innermost_symbols(std::span<const ByteSpan> candidates,
                                                            std::span<const std::uint64_t> bytes) {
  std::vector<std::optional<std::uint32_t>> found;
  InnermostScratch scratch;
  innermost_symbols(candidates, bytes, found, scratch);
  return found;
}

void innermost_symbols(std::span<const ByteSpan> candidates, std::span<const std::uint64_t> bytes,
                       std::vector<std::optional<std::uint32_t>>& found, InnermostScratch& scratch) {
  found.assign(bytes.size(), std::nullopt);
  if (candidates.empty() || bytes.empty()) return;

  // Sweep the bytes in ascending order; a span opens at its start and, once a byte reaches its
  // end, is dead for every later byte too, so it can be dropped lazily from the heap top.
  // Ties keep their positions' order (a sort by value, then position, allocates nothing).
  std::vector<std::uint32_t>& by_start = scratch.by_start;
  by_start.clear();
  for (std::uint32_t candidate_idx = 0; candidate_idx < candidates.size(); ++candidate_idx)
    if (candidates[candidate_idx].start < candidates[candidate_idx].end) by_start.push_back(candidate_idx);
  // Both usually come in order already (symbols and references as the file has them).
  auto by_start_order = [&](std::uint32_t a, std::uint32_t b) {
    return candidates[a].start != candidates[b].start ? candidates[a].start < candidates[b].start : a < b;
  };
  if (!std::ranges::is_sorted(by_start, by_start_order)) std::ranges::sort(by_start, by_start_order);

  std::vector<std::uint32_t>& by_byte = scratch.by_byte;
  by_byte.resize(bytes.size());
  std::iota(by_byte.begin(), by_byte.end(), 0u);
  auto by_byte_order = [&](std::uint32_t a, std::uint32_t b) { return bytes[a] != bytes[b] ? bytes[a] < bytes[b] : a < b; };
  if (!std::ranges::is_sorted(by_byte, by_byte_order)) std::ranges::sort(by_byte, by_byte_order);

  // A heap whose top is the narrowest span, then the first in candidate order.
  auto wider = [&](std::uint32_t a, std::uint32_t b) {
    const std::uint64_t width_a = candidates[a].end - candidates[a].start;
    const std::uint64_t width_b = candidates[b].end - candidates[b].start;
    return width_a != width_b ? width_a > width_b : a > b;
  };
  std::vector<std::uint32_t>& open = scratch.open;
  open.clear();
  std::size_t next_start = 0;
  for (std::uint32_t query_idx : by_byte) {
    const std::uint64_t byte = bytes[query_idx];
    while (next_start < by_start.size() && candidates[by_start[next_start]].start <= byte) {
      open.push_back(by_start[next_start++]);
      std::ranges::push_heap(open, wider);
    }
    while (!open.empty() && candidates[open.front()].end <= byte) {
      std::ranges::pop_heap(open, wider);
      open.pop_back();
    }
    if (!open.empty()) found[query_idx] = open.front();
  }
}

Edge make_edge(const SymbolId& from, const SymbolId& to, const graph::Reference& ref, graph::Confidence confidence,
               graph::Provenance provenance) {
  if (ref.cross_artifact) {
    confidence = graph::Confidence::NameOnly;
    provenance = graph::Provenance::CrossArtifact;
  }
  return Edge{from, to, ref.role, confidence, provenance, ref.occ};
}

// The key's file text is left out of the hash: equal keys are rare, so the text is read only
// when everything else matches. The parts are spread by odd multipliers and mixed once: the hash
// is taken for every draft, and only places drafts in a table.
std::uint64_t draft_key_hash(const EdgeDraft& draft, IdAddresses addresses) noexcept {
  const bool by_address = addresses == IdAddresses::Unique;
  const std::uint64_t from = by_address ? reinterpret_cast<std::uintptr_t>(draft.from) : draft.from->hash();
  const std::uint64_t to = by_address ? reinterpret_cast<std::uintptr_t>(draft.to) : draft.to->hash();
  return mix(from * 0x9e3779b97f4a7c15ULL ^ to * 0xc2b2ae3d27d4eb4fULL ^ draft.occ->byte * 0x165667b19e3779f9ULL ^
             (static_cast<std::uint64_t>(draft.role) << 8 | static_cast<std::uint64_t>(draft.provenance)));
}

EdgeDraft draft_edge(const SymbolId& from, const SymbolId& to, const graph::Reference& ref,
                     graph::Confidence confidence, graph::Provenance provenance, std::uint32_t file,
                     IdAddresses addresses) {
  if (ref.cross_artifact) {
    confidence = graph::Confidence::NameOnly;
    provenance = graph::Provenance::CrossArtifact;
  }
  EdgeDraft draft{&from, &to, &ref.occ, 0, ref.role, confidence, provenance, file};
  draft.key_hash = draft_key_hash(draft, addresses);
  return draft;
}

std::vector<Edge> make_edges(std::span<const EdgeDraft> drafts, IdAddresses addresses,
                             std::span<const SymbolId> pool) {
  auto same_id = [&](const SymbolId* a, const SymbolId* b) {
    return a == b || (addresses == IdAddresses::Shared && *a == *b);
  };
  auto same_key = [&](const EdgeDraft& x, const EdgeDraft& y) {
    return x.key_hash == y.key_hash && x.role == y.role && x.provenance == y.provenance &&
           x.occ->byte == y.occ->byte && same_id(x.from, y.from) && same_id(x.to, y.to) && x.occ->file == y.occ->file;
  };

  // One table per file, sized to its drafts, stays in cache where one for every draft would not.
  std::vector<bool> first(drafts.size(), false);
  std::size_t kept = 0;
  std::vector<std::uint32_t> copies(pool.size(), 0);  // per pool identifier: the kept edges naming it
  auto in_pool = [&](const SymbolId* id) {
    const std::less<const SymbolId*> before;
    return !before(id, pool.data()) && before(id, pool.data() + pool.size());
  };
  // A pool identifier's copy takes up a count raised in advance; any other raises its own.
  auto copy_of = [&](const SymbolId* id) { return in_pool(id) ? SymbolId::adopt(*id) : SymbolId(*id); };
  constexpr std::size_t kAhead = 8;
  constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
  std::vector<std::uint32_t> table;
  // `item_at(0 .. count-1)`: the file's draft positions, ascending, so the first of equal keys is met first.
  auto dedup_file = [&](std::size_t count, auto item_at) {
    std::size_t capacity = 16;
    while (capacity < count * 2) capacity *= 2;
    table.assign(capacity, kEmpty);
    for (std::size_t item = 0; item < count; ++item) {
      const std::uint32_t idx = item_at(item);
      const EdgeDraft& d = drafts[idx];
      std::size_t at = static_cast<std::size_t>(d.key_hash) & (capacity - 1);
      while (table[at] != kEmpty && !same_key(drafts[table[at]], d)) at = (at + 1) & (capacity - 1);
      if (table[at] != kEmpty) continue;
      table[at] = idx;
      first[idx] = true;
      ++kept;
      if (in_pool(d.from)) ++copies[static_cast<std::size_t>(d.from - pool.data())];
      if (in_pool(d.to)) ++copies[static_cast<std::size_t>(d.to - pool.data())];
    }
  };
  if (std::ranges::is_sorted(drafts, {}, &EdgeDraft::file)) {
    for (std::size_t begin = 0; begin < drafts.size();) {
      std::size_t end = begin + 1;
      while (end < drafts.size() && drafts[end].file == drafts[begin].file) ++end;
      dedup_file(end - begin, [begin](std::size_t item) { return static_cast<std::uint32_t>(begin + item); });
      begin = end;
    }
  } else {
    std::size_t file_count = 0;
    for (const EdgeDraft& d : drafts) file_count = std::max<std::size_t>(file_count, std::size_t{d.file} + 1);
    const Buckets by_file =
        Buckets::build(file_count, drafts.size(), [&](std::size_t idx) { return drafts[idx].file; });
    for (std::size_t file = 0; file < file_count; ++file) {
      const auto items = by_file.of(file);
      if (!items.empty()) dedup_file(items.size(), [items](std::size_t item) { return items[item]; });
    }
  }

  // Counted once per identifier, in the pool's order: its blocks are met about in the order they
  // were made, not once per edge at random.
  for (std::size_t idx = 0; idx < pool.size(); ++idx) {
    if (idx + kAhead < pool.size() && copies[idx + kAhead] != 0) __builtin_prefetch(pool[idx + kAhead].block_address());
    pool[idx].add_copies(copies[idx]);
  }

  std::vector<Edge> edges;
  edges.reserve(kept);
  // Copying an identifier or a path touches its shared block (the count), scattered over the heap:
  // fetch those of a few drafts ahead while the current edge is made. The drafted identifiers and
  // occurrence come first (they hold the blocks' addresses), then the blocks.
  for (std::size_t idx = 0; idx < drafts.size(); ++idx) {
    if (idx + 2 * kAhead < drafts.size()) {
      const EdgeDraft& ahead = drafts[idx + 2 * kAhead];
      __builtin_prefetch(ahead.from);
      __builtin_prefetch(ahead.to);
      __builtin_prefetch(ahead.occ);
    }
    if (idx + kAhead < drafts.size()) {
      const EdgeDraft& ahead = drafts[idx + kAhead];
      if (!in_pool(ahead.from)) __builtin_prefetch(ahead.from->block_address());
      if (!in_pool(ahead.to)) __builtin_prefetch(ahead.to->block_address());
      __builtin_prefetch(&ahead.occ->file.str());
    }
    if (!first[idx]) continue;
    const EdgeDraft& d = drafts[idx];
    edges.emplace_back(copy_of(d.from), copy_of(d.to), d.role, d.confidence, d.provenance, *d.occ);
  }
  return edges;
}

void drop_repeated_edge_keys(std::vector<Edge>& edges) {
  const auto first = first_occurrences(
      edges.size(), [&](std::size_t idx) { return edge_key_hash(edges[idx]); },
      [&](std::size_t a, std::size_t b) { return same_edge_key(edges[a], edges[b]); });
  keep_marked(edges, first);
}

}  // namespace vornik::resolve
