// Both resolution tiers on synthetic inputs of 1k, 4k and 16k files (about 50 symbols and 200
// references each, from a seeded generator), and the growth of the time per 4x more input; the
// resident memory the graph adds, per edge. Then two single-file shapes at n and 4n that once grew
// with the square of n: a long package path shared by every unbound call, and deeply nested
// functions whose calls come before a later binding of the name.
//
// On a shared machine run it on one core and take the best of repetitions:
//   taskset -c 3 build/bench/bench_resolve --benchmark_repetitions=3
// and tell real change from noise by instruction and cache-miss counts of one tier and size
// (the bytes-per-edge run makes two resolutions, so halve the counts):
//   valgrind --tool=callgrind --cache-sim=yes --toggle-collect='*SymbolTableResolver::resolve*'
//     build/bench/bench_resolve --benchmark_filter='^name/4000$' --benchmark_min_time=0
// (one command line).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "graph/types.hpp"
#include "resolve/scope_graph.hpp"
#include "resolve/symbol_table.hpp"

namespace {

using namespace vornik;
using graph::BindingKind;
using graph::BindingTarget;
using graph::FileFacts;
using graph::RefRole;
using graph::SymbolKind;
using symbol::Descriptor;

constexpr std::uint64_t kSlot = 200;  // bytes per item of a file
constexpr int kItems = 49;            // plus the file's module symbol
constexpr int kRefsPerItem = 4;       // ~200 per file
constexpr int kCommonNames = 40;      // names shared by a growing number of files ("new", "get", ...)

std::string crate_of(int file) { return "c" + std::to_string(file % 32); }
std::string module_of(int file) { return "m" + std::to_string(file); }
std::string unique_name(int file, int item) { return "u" + std::to_string(file) + "_" + std::to_string(item); }

class Generator {
 public:
  Generator(int files, std::uint64_t seed) : files_(files), rng_(seed) {}

  std::vector<FileFacts> run() {
    std::vector<FileFacts> out;
    out.reserve(static_cast<std::size_t>(files_));
    for (int file = 0; file < files_; ++file) out.push_back(make_file(file));
    return out;
  }

 private:
  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }
  bool chance(int percent) { return pick(100) < percent; }
  int other_file() { return pick(files_); }

  // 15% common names, 50% a vocabulary of 8 names per file (a few definitions each), the rest unique.
  std::string item_name(int file, int item) {
    const int r = pick(100);
    if (r < 15) return "common" + std::to_string(pick(kCommonNames));
    if (r < 65) return "v" + std::to_string(pick(files_ * 8));
    return unique_name(file, item);
  }

  FileFacts make_file(int file) {
    FileFacts facts;
    facts.file = "src/" + crate_of(file) + "/" + module_of(file) + ".rs";
    facts.lang = "rust";
    const std::vector<std::string> namespaces{crate_of(file), module_of(file)};
    const std::uint64_t length = kSlot * (kItems + 1);

    auto add_symbol = [&](std::string name, SymbolKind kind, graph::ByteSpan span, std::vector<Descriptor> steps) {
      graph::Symbol symbol;
      symbol.id = graph::SymbolId::global("rust", std::move(steps));
      symbol.name = std::move(name);
      symbol.kind = kind;
      symbol.file = facts.file;
      symbol.line = static_cast<std::uint32_t>(span.start / 40 + 1);
      symbol.span = span;
      facts.symbols.push_back(std::move(symbol));
    };
    add_symbol(module_of(file), SymbolKind::Module, {0, length}, symbol::namespace_descriptors(namespaces));
    facts.scopes.push_back({std::nullopt, {0, length}, graph::ScopeKind::Module});

    std::set<std::string> used;
    std::vector<std::string> types;
    std::vector<std::string> names;
    for (int item = 0; item < kItems; ++item) {
      const std::uint64_t start = kSlot * static_cast<std::uint64_t>(item + 1);
      std::string name = item_name(file, item);
      if (!used.insert(name).second) name = unique_name(file, item);
      used.insert(name);
      std::vector<Descriptor> steps = symbol::namespace_descriptors(namespaces);
      SymbolKind kind = SymbolKind::Function;
      const int r = pick(100);
      if (r < 20 || types.empty()) {
        kind = chance(2) ? SymbolKind::Table : SymbolKind::Struct;
        steps.push_back(Descriptor::type(name));
        types.push_back(name);
      } else if (r < 40) {
        kind = SymbolKind::Method;
        steps.push_back(Descriptor::type(types[static_cast<std::size_t>(pick(static_cast<int>(types.size())))]));
        steps.push_back(Descriptor::method(name));
      } else {
        steps.push_back(Descriptor::term(name));
      }
      add_symbol(name, kind, {start, start + kSlot - 10}, std::move(steps));
      names.push_back(name);

      const auto function_scope = facts.scopes.size();
      facts.scopes.push_back({0, {start, start + kSlot - 10}, graph::ScopeKind::Function});
      facts.scopes.push_back({function_scope, {start + 50, start + 150}, graph::ScopeKind::Block});
      facts.bindings.push_back({0, name, start, BindingKind::Definition,
                                BindingTarget::definition(facts.symbols.back().id), std::nullopt});
      for (int p = 0; p < 2; ++p)
        facts.bindings.push_back({function_scope, "param" + std::to_string(p), start + 5, BindingKind::Param,
                                  BindingTarget::local(), std::nullopt});
      for (int l = 0; l < 2; ++l)
        facts.bindings.push_back({function_scope + 1, "local" + std::to_string(l), start + 60 + 10 * l,
                                  BindingKind::Local, BindingTarget::local(), std::nullopt});
    }

    for (int item = 0; item < kItems; ++item) {
      const std::uint64_t start = kSlot * static_cast<std::uint64_t>(item + 1);
      for (int k = 0; k < kRefsPerItem; ++k) {
        const std::uint64_t byte = start + 20 + 40 * static_cast<std::uint64_t>(k);
        const bool in_block = byte >= start + 50 && byte < start + 150;
        add_reference(facts, names, types, byte, 1 + 2 * static_cast<std::uint64_t>(item) + (in_block ? 1 : 0));
      }
    }
    return facts;
  }

  void add_reference(FileFacts& facts, const std::vector<std::string>& names,
                     const std::vector<std::string>& types, std::uint64_t byte, std::uint64_t scope) {
    graph::Reference ref;
    ref.occ = graph::Occurrence{facts.file, static_cast<std::uint32_t>(byte / 40 + 1), 0, byte};
    ref.scope = scope;
    const int r = pick(100);
    if (r < 25) {
      ref.role = RefRole::Call;
      const int s = pick(100);
      ref.name = s < 40   ? "v" + std::to_string(pick(files_ * 8))
                 : s < 60 ? "common" + std::to_string(pick(kCommonNames))
                 : s < 80 ? names[static_cast<std::size_t>(pick(kItems))]
                          : unique_name(other_file(), pick(kItems));
    } else if (r < 40) {
      ref.role = RefRole::Read;
      ref.name = (scope % 2 == 0 ? "local" : "param") + std::to_string(pick(2));
    } else if (r < 45) {
      ref.role = RefRole::Write;
      ref.name = "local" + std::to_string(pick(2));
    } else if (r < 55) {
      ref.role = RefRole::TypeRef;
      ref.type_ref_ctx = graph::TypeRefContext::ParameterType;
      ref.name = chance(50) ? types[static_cast<std::size_t>(pick(static_cast<int>(types.size())))]
                            : "v" + std::to_string(pick(files_ * 8));
    } else if (r < 65) {
      // An imported name of another file, with its import binding.
      const int other = other_file();
      ref.role = RefRole::Import;
      ref.name = unique_name(other, pick(kItems));
      ref.from_path = "crate::" + crate_of(other) + "::" + module_of(other);
      ref.is_reexport = chance(20);
      facts.bindings.push_back({scope, ref.name, byte, BindingKind::Import, BindingTarget::import(*ref.from_path),
                                std::nullopt});
    } else if (r < 75) {
      const int other = other_file();
      ref.role = RefRole::Call;
      ref.name = unique_name(other, pick(kItems));
      ref.qualifier = chance(50) ? crate_of(other) + "::" + module_of(other) : module_of(other);
    } else if (r < 80) {
      ref.role = RefRole::ModuleRef;
      ref.name = module_of(other_file());
    } else if (r < 85) {
      ref.role = RefRole::IsImplementation;
      ref.name = "v" + std::to_string(pick(files_ * 8));
      ref.qualifier = types[static_cast<std::size_t>(pick(static_cast<int>(types.size())))];
    } else if (r < 90) {
      ref.role = RefRole::TypeRef;
      ref.cross_artifact = true;
      ref.name = "v" + std::to_string(pick(files_ * 8));
    } else {
      ref.role = RefRole::Call;
      ref.name = "common" + std::to_string(pick(kCommonNames));
      ref.qualifier = types[static_cast<std::size_t>(pick(static_cast<int>(types.size())))];
    }
    facts.references.push_back(std::move(ref));
  }

  int files_;
  std::mt19937_64 rng_;
};

// One input in memory at a time: the benchmarks are registered size by size.
const std::vector<FileFacts>& input(int files) {
  static int cached_size = -1;
  static std::vector<FileFacts> cached;
  if (cached_size != files) {
    cached.clear();
    cached.shrink_to_fit();
    cached = Generator(files, 20240601).run();
    cached_size = files;
  }
  return cached;
}

// Resident bytes of the process now.
double resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

double heap_in_use() {
  const auto info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// What a graph of `facts` holds once made, per edge: resident and heap bytes it adds. Measured in
// one untimed run per tier and size, so the timed runs start from the same heap as without it.
struct BytesPerEdge {
  double resident = 0;
  double heap = 0;
};

template <class Resolver>
BytesPerEdge measure_bytes(const std::vector<FileFacts>& facts) {
  malloc_trim(0);
  const double resident_before = resident_bytes();
  const double heap_before = heap_in_use();
  auto graph = Resolver{}.resolve(facts);
  if (!graph || graph->edges.empty()) return {};
  const double edges = static_cast<double>(graph->edges.size());
  return {(resident_bytes() - resident_before) / edges, (heap_in_use() - heap_before) / edges};
}

template <class Resolver>
void resolve_files(benchmark::State& state, int files) {
  const auto& facts = input(files);
  static std::map<int, BytesPerEdge> measured;  // one instance per tier
  auto [bytes, added] = measured.try_emplace(files);
  if (added) bytes->second = measure_bytes<Resolver>(facts);
  std::size_t edges = 0;
  for (auto _ : state) {
    auto graph = Resolver{}.resolve(facts);
    if (!graph) {
      state.SkipWithError(graph.error().text().c_str());
      return;
    }
    edges = graph->edges.size();
    benchmark::DoNotOptimize(graph);
  }
  state.counters["files"] = files;
  state.counters["edges"] = static_cast<double>(edges);
  state.counters["rss_B/edge"] = bytes->second.resident;
  state.counters["heap_B/edge"] = bytes->second.heap;
}

// One Java file in package p1. ... .p<n> with a class and a method `run` calling `helper()` n
// times (`helper` is defined nowhere, `run` once more so both stitching paths are taken).
std::vector<FileFacts> long_package_file(int n) {
  FileFacts facts;
  facts.file = "src/Deep.java";
  facts.lang = "java";
  std::vector<std::string> package;
  for (int part = 0; part < n; ++part) package.push_back("p" + std::to_string(part));
  const auto length = static_cast<std::uint64_t>(n) * 10 + 100;
  auto add = [&](std::string name, SymbolKind kind, std::vector<Descriptor> steps) {
    graph::Symbol symbol;
    symbol.id = graph::SymbolId::global("java", std::move(steps));
    symbol.name = std::move(name);
    symbol.kind = kind;
    symbol.file = facts.file;
    symbol.line = 1;
    symbol.span = {0, length};
    facts.symbols.push_back(std::move(symbol));
  };
  std::vector<Descriptor> steps = symbol::namespace_descriptors(package);
  steps.push_back(Descriptor::type("Deep"));
  add("Deep", SymbolKind::Class, steps);
  steps.push_back(Descriptor::method("run"));
  add("run", SymbolKind::Method, steps);
  facts.scopes.push_back({std::nullopt, {0, length}, graph::ScopeKind::Module});
  for (int call = 0; call < n; ++call) {
    graph::Reference ref;
    const auto byte = 50 + static_cast<std::uint64_t>(call) * 10;
    ref.occ = graph::Occurrence{facts.file, 1, static_cast<std::uint32_t>(byte), byte};
    ref.scope = 0;
    ref.role = RefRole::Call;
    ref.name = call % 2 == 0 ? "helper" : "run";
    facts.references.push_back(std::move(ref));
  }
  return {std::move(facts)};
}

// One JavaScript file of n nested functions, each calling `xyz()` first and binding `let xyz`
// after its inner function: no call sees any of the bindings. As the front end gives it: the
// module scope, one function scope per level, one symbol for the outermost function.
std::vector<FileFacts> nested_functions_file(int n) {
  FileFacts facts;
  facts.file = "nest.js";
  facts.lang = "javascript";
  const auto depth = static_cast<std::uint64_t>(n);
  const std::uint64_t length = 40 * depth + 20;
  graph::Symbol symbol;
  symbol.id = graph::SymbolId::global("javascript", {Descriptor::namespace_("nest"), Descriptor::term("f0")});
  symbol.name = "f0";
  symbol.kind = SymbolKind::Function;
  symbol.file = facts.file;
  symbol.line = 1;
  symbol.span = {0, length};
  facts.symbols.push_back(std::move(symbol));
  facts.scopes.push_back({std::nullopt, {0, length + 1}, graph::ScopeKind::Module});
  for (std::uint64_t level = 0; level < depth; ++level) {
    const graph::ByteSpan span{20 * level, length - 20 * level};
    facts.scopes.push_back({level, span, graph::ScopeKind::Function});
    facts.bindings.push_back(
        {level + 1, "xyz", span.end - 10, BindingKind::Local, BindingTarget::local(), std::nullopt});
    graph::Reference ref;
    const std::uint64_t byte = span.start + 16;
    ref.occ = graph::Occurrence{facts.file, static_cast<std::uint32_t>(level + 1), 16, byte};
    ref.scope = level + 1;
    ref.role = RefRole::Call;
    ref.name = "xyz";
    facts.references.push_back(std::move(ref));
  }
  return {std::move(facts)};
}

template <class Make>
void resolve_one_shape(benchmark::State& state, Make make) {
  const std::vector<FileFacts> facts = make();
  std::size_t edges = 0;
  double resident_added = 0;
  bool measured = false;
  for (auto _ : state) {
    double resident_before = 0;
    if (!measured) {
      state.PauseTiming();
      malloc_trim(0);
      resident_before = resident_bytes();
      state.ResumeTiming();
    }
    auto graph = resolve::ScopeGraphResolver{}.resolve(facts);
    if (!graph) {
      state.SkipWithError(graph.error().text().c_str());
      return;
    }
    edges = graph->edges.size();
    benchmark::DoNotOptimize(graph);
    if (!measured) {
      state.PauseTiming();
      resident_added = resident_bytes() - resident_before;
      measured = true;
      state.ResumeTiming();
    }
  }
  state.counters["edges"] = static_cast<double>(edges);
  state.counters["rss_added_B"] = resident_added;
}

// Prints each tier's CPU time growth per 4x more files after the usual table (with repetitions,
// from the fastest run of each size: the machine's other load only ever adds time).
class GrowthReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.counters.contains("files")) {
        const std::string& name = run.run_name.function_name;  // "<tier>/<files>"
        const double seconds = run.GetAdjustedCPUTime() / 1e3;
        auto [it, added] =
            seconds_[name.substr(0, name.find('/'))].try_emplace(static_cast<int>(run.counters.at("files")), seconds);
        it->second = std::min(it->second, seconds);  // the best of --benchmark_repetitions
      }
  }
  void print_growth() const {
    std::printf("\nCPU time growth per 4x files (target <= 4.4x):\n");
    for (const auto& [tier, by_size] : seconds_) {
      std::printf("  %-8s", tier.c_str());
      const double* previous = nullptr;
      for (const auto& [files, seconds] : by_size) {
        std::printf("  %5dk: %7.3f s", files / 1000, seconds);
        if (previous) std::printf(" (x%.2f)", seconds / *previous);
        previous = &seconds;
      }
      std::printf("\n");
    }
  }

 private:
  std::map<std::string, std::map<int, double>> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  for (int files : {1000, 4000, 16000}) {
    benchmark::RegisterBenchmark("name", [files](benchmark::State& s) {
      resolve_files<resolve::SymbolTableResolver>(s, files);
    })->Unit(benchmark::kMillisecond)->Name("name/" + std::to_string(files));
    benchmark::RegisterBenchmark("scope", [files](benchmark::State& s) {
      resolve_files<resolve::ScopeGraphResolver>(s, files);
    })->Unit(benchmark::kMillisecond)->Name("scope/" + std::to_string(files));
  }
  // Single files that once grew with the square of n (scope tier), at n and 4n.
  for (int n : {10000, 40000}) {
    benchmark::RegisterBenchmark("shape", [n](benchmark::State& s) {
      resolve_one_shape(s, [n] { return long_package_file(n); });
    })->Unit(benchmark::kMillisecond)->Name("long_package/" + std::to_string(n));
  }
  for (int n : {25000, 100000}) {
    benchmark::RegisterBenchmark("shape", [n](benchmark::State& s) {
      resolve_one_shape(s, [n] { return nested_functions_file(n); });
    })->Unit(benchmark::kMillisecond)->Name("nested_functions/" + std::to_string(n));
  }
  benchmark::Initialize(&argc, argv);
  GrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_growth();
  benchmark::Shutdown();
  return 0;
}
