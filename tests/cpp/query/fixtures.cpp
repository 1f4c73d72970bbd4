/*
 * Builds the values query tests work on: identifiers, symbols fixed to Function kind in "a.rs",
 * edges from an EdgeSpec, an exhaustive list of edge filters, and seeded random graphs.
 * random_graph takes its identifiers from random_graph_ids, so a test calling random_graph_ids
 * with the same node count can query every node of the graph and one extra identifier it never
 * holds. Only the rng argument is random, so a fixed seed reproduces each graph.
 */
#include "fixtures.hpp"

#include <algorithm>
#include <set>

namespace vornik::query::testing {

SymbolId global_id(std::string name, std::string lang) {
  // A single Term descriptor, so the identifier's last descriptor name is `name` itself.
  return SymbolId::global(lang, {symbol::Descriptor::term(std::move(name))});
}

SymbolId local_id(std::string file, std::string id) { return SymbolId::local(std::move(file), std::move(id)); }

// Only the identifier and name vary; kind and file are fixed.
Symbol make_symbol(SymbolId id, std::string name) {
  Symbol s;
  s.id = std::move(id);
  s.name = std::move(name);
  s.kind = graph::SymbolKind::Function;
  s.file = "a.rs";
  return s;
}

Edge make_edge(EdgeSpec spec) {
  Edge e;
  e.from = std::move(spec.from);
  e.to = std::move(spec.to);
  e.role = spec.role;
  e.confidence = spec.confidence;
  e.provenance = spec.provenance;
  e.occ = {std::move(spec.file), 1, 0, spec.byte};
  return e;
}

// An index of -1 leaves role or provenance unset; the loops cast 0..3, 0..6 and 0..7 to the enums,
// giving 4 x 8 x 9 = 288 filters.
std::vector<EdgeFilter> all_filters() {
  std::vector<EdgeFilter> filters;
  for (int c = 0; c < 4; ++c)
    for (int r = -1; r < 7; ++r)
      for (int p = -1; p < 8; ++p) {
        EdgeFilter f{static_cast<Confidence>(c), std::nullopt, std::nullopt};
        if (r >= 0) f.role = static_cast<RefRole>(r);
        if (p >= 0) f.provenance = static_cast<Provenance>(p);
        filters.push_back(f);
      }
  return filters;
}

std::vector<SymbolId> random_graph_ids(std::size_t node_count) {
  std::vector<SymbolId> ids;
  for (std::size_t i = 0; i < node_count; ++i) {
    // Names chosen so that creation order differs from identifier order.
    std::string name = std::string(1, static_cast<char>('a' + (i * 7) % 26)) + std::to_string(i);
    // Every third identifier (i % 3 == 2) is local to "f0.py" or "f1.py" by parity; the rest are
    // global.
    ids.push_back(i % 3 == 2 ? local_id("f" + std::to_string(i % 2) + ".py", name) : global_id(name));
  }
  ids.push_back(global_id("never-in-the-graph"));
  return ids;
}

graph::Vornik random_graph(std::mt19937& rng, std::size_t node_count, std::size_t edge_count) {
  auto ids = random_graph_ids(node_count);
  // Drops the never-in-the-graph identifier so edges use only the node identifiers.
  ids.pop_back();
  // Uniform draw from 0..n-1.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  graph::Vornik g;
  for (std::size_t i = 0; i < node_count; ++i)
    if (pick(4) != 0) g.symbols.push_back(make_symbol(ids[i], "s" + std::to_string(pick(3))));
  std::set<EdgeKey> keys;
  // Attempts are capped at four times edge_count and duplicate keys are rejected, so the graph may
  // hold fewer edges than asked.
  for (std::size_t attempt = 0; g.edges.size() < edge_count && attempt < edge_count * 4; ++attempt) {
    Edge e = make_edge({ids[pick(node_count)], ids[pick(node_count)], static_cast<RefRole>(pick(3)),
                        static_cast<Confidence>(pick(4)), static_cast<Provenance>(pick(2)),
                        pick(2) == 0 ? "a.rs" : "b.rs", pick(3)});
    if (keys.insert(e.key()).second) g.edges.push_back(std::move(e));
  }
  // Shuffling keeps symbol order unrelated to identifier order.
  std::shuffle(g.symbols.begin(), g.symbols.end(), rng);
  return g;
}

}  // namespace vornik::query::testing
