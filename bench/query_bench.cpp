// Query index on a graph of 1,000,000 edges: build, one page of incoming edges, impact walks,
// and the heap the built index holds per edge.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <random>
#include <string>

#include "query/index.hpp"

namespace {

using namespace vornik;

constexpr std::size_t kEdges = 1'000'000;
constexpr std::size_t kSymbols = 200'000;
constexpr std::size_t kHotCallers = 100'000;  // distinct callers of the hot symbol, one edge each

graph::SymbolId symbol_id(std::size_t i) {
  return graph::SymbolId::global(
      "rust", {symbol::Descriptor::namespace_("crate" + std::to_string(i % 50)),
               symbol::Descriptor::namespace_("module" + std::to_string(i % 997)),
               symbol::Descriptor::term("function_" + std::to_string(i))});
}

// Symbol 0 is the hot one; the rest of the edges join random symbols, so most symbols have a
// few callers and chains are long.
graph::Vornik make_graph() {
  std::mt19937_64 rng(20240601);
  graph::Vornik g;
  g.symbols.reserve(kSymbols);
  for (std::size_t i = 0; i < kSymbols; ++i) {
    graph::Symbol s;
    s.id = symbol_id(i);
    s.name = "function_" + std::to_string(i);
    s.kind = graph::SymbolKind::Function;
    s.file = "src/module" + std::to_string(i % 997) + "/file" + std::to_string(i % 13) + ".rs";
    g.symbols.push_back(std::move(s));
  }
  auto edge = [&](std::size_t from, std::size_t to) {
    graph::Edge e;
    e.from = g.symbols[from].id;
    e.to = g.symbols[to].id;
    e.role = static_cast<graph::RefRole>(rng() % 7);
    e.confidence = static_cast<graph::Confidence>(rng() % 4);
    e.provenance = static_cast<graph::Provenance>(rng() % 2);
    // Distinct offsets, so no two keys repeat.
    e.occ = {g.symbols[from].file, static_cast<std::uint32_t>(rng() % 2000 + 1), 4, g.edges.size() * 16};
    g.edges.push_back(std::move(e));
  };
  g.edges.reserve(kEdges);
  for (std::size_t i = 1; i <= kHotCallers; ++i) edge(i, 0);
  while (g.edges.size() < kEdges) edge(rng() % kSymbols, 1 + rng() % (kSymbols - 1));
  return g;
}

const graph::Vornik& shared_graph() {
  static const graph::Vornik g = make_graph();
  return g;
}

const query::GraphIndex& shared_index() {
  static const query::GraphIndex index = *query::GraphIndex::build(shared_graph());
  return index;
}

void BM_Build(benchmark::State& state) {
  for (auto _ : state) {
    graph::Vornik copy = shared_graph();
    const std::size_t heap_before = mallinfo2().uordblks;
    auto start = std::chrono::steady_clock::now();
    auto index = query::GraphIndex::build(std::move(copy));
    auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    // The graph's symbols and edges were moved in; what is left is the index's own growth.
    state.counters["extra_bytes_per_edge"] =
        static_cast<double>(mallinfo2().uordblks - heap_before) / static_cast<double>(kEdges);
    benchmark::DoNotOptimize(index);
  }
  state.counters["edges"] = static_cast<double>(kEdges);
}
BENCHMARK(BM_Build)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IndexFootprint(benchmark::State& state) {
  for (auto _ : state) {
    const std::size_t heap_empty = mallinfo2().uordblks;
    {
      auto index = query::GraphIndex::build(make_graph());
      state.counters["bytes_per_edge"] =
          static_cast<double>(mallinfo2().uordblks - heap_empty) / static_cast<double>(kEdges);
      benchmark::DoNotOptimize(index);
    }
  }
  state.counters["sizeof_Edge"] = sizeof(graph::Edge);
}
BENCHMARK(BM_IndexFootprint)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_IncomingPage(benchmark::State& state) {
  const auto& index = shared_index();
  const graph::SymbolId hot = symbol_id(0);
  // A cursor in the middle of the 100,000 incoming edges.
  std::optional<graph::EdgeKey> after;
  for (int i = 0; i < 200; ++i) after = index.incoming(hot, {}, after, 256).next;
  for (auto _ : state) {
    auto page = index.incoming(hot, {}, after, static_cast<std::size_t>(state.range(0)));
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_IncomingPage)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_Impact(benchmark::State& state) {
  const auto& index = shared_index();
  const graph::SymbolId hot = symbol_id(0);
  query::ImpactParams params{static_cast<std::size_t>(state.range(1)), static_cast<std::uint32_t>(state.range(0)),
                             {}};
  std::size_t rows = 0;
  for (auto _ : state) {
    auto result = index.impact(hot, params);
    rows = result.steps.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
// Depth 1: the 100,000 direct callers (plus the read of the next level that settles `truncated`).
// Depth 3 with no practical limit: most of the graph.
BENCHMARK(BM_Impact)->Args({1, 1'000'000})->Args({3, 1'000'000})->Args({3, 1000})->Unit(benchmark::kMillisecond);

}  // namespace
