// TypeScript/JavaScript extraction against a bare tree-sitter parse of the same text, on real
// files and on a generated TSX file (the typescript-grammar languages are in bench_extract).
//
//   VORNIK_BENCH_ECMASCRIPT_CORPUS=/usr/lib/node_modules build/bench/bench_ecmascript
//
// The corpus is every .ts, .tsx, .mts, .cts, .js, .jsx, .mjs and .cjs file under that directory,
// each parsed (typescript or tsx grammar, by path) and extracted on its own with the built-in
// rules; the counters are totals over all files. Counters: parse_ms, extract_ms, ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "extract/dispatch.hpp"
#include "extract/ecmascript/ecmascript.hpp"
#include "extract/grammars.hpp"
#include "extract/ts.hpp"

namespace {

using namespace vornik;
using Clock = std::chrono::steady_clock;

// One file of the corpus: its path relative to the corpus root, which both picks the grammar and
// is handed to extraction, its whole text read as bytes, and the language Language::from_path gave
// that path.
struct SourceFile {
  std::string path;
  std::string source;
  Language lang;
};

// One component that generate_tsx repeats; every {n} in a copy becomes that copy's number, so
// Panel{n}, open{n} and Card{n} within one copy share one name.
constexpr std::string_view kTsxUnit = R"(import { useState } from "react";
import { Card{n} } from "./card{n}";
export function Panel{n}({ title, items }: Props{n}): JSX.Element {
  const [open{n}, setOpen{n}] = useState<boolean>(false);
  const rows{n} = items.map((item: Item{n}) => <Row{n} key={item.id} value={format{n}(item)} />);
  return (
    <Card{n} title={title} onClick={() => setOpen{n}(!open{n})}>
      {open{n} ? <ul className="list">{rows{n}}</ul> : <Empty{n} />}
    </Card{n}>
  );
}
)";

// Builds 2000 copies of kTsxUnit from a fixed seed, so every run times the same text; numbers are
// drawn below 100000, so two copies can share one.
std::string generate_tsx() {
  std::mt19937 random(42);
  std::string out;
  for (int i = 0; i < 2000; ++i) {
    const std::string n = std::to_string(random() % 100000);
    std::string_view unit = kTsxUnit;
    // Each pass copies the text before the next {n}, then the number, and drops the marker's three
    // characters; with n = 7, "Card{n} x{n}" becomes "Card7 x7".
    for (std::size_t at = unit.find("{n}"); at != std::string_view::npos; at = unit.find("{n}")) {
      out += unit.substr(0, at);
      out += n;
      unit.remove_prefix(at + 3);
    }
    out += unit;
  }
  return out;
}

// Walks root recursively and keeps each regular file whose path Language::from_path maps to
// TypeScript or JavaScript; an error opening root or advancing the walk ends it, returning the
// files read so far.
std::vector<SourceFile> read_corpus(const char* root) {
  std::vector<SourceFile> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file()) continue;
    const std::string extension = it->path().extension().string();
    if (extension.empty()) continue;
    std::optional<Language> lang = Language::from_path(it->path().string());
    if (!lang || (*lang != Language::TypeScript && *lang != Language::JavaScript)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files.push_back({std::filesystem::relative(it->path(), root).string(), std::move(text).str(), *lang});
  }
  return files;
}

// Times every file once per round: the parse side is parse_file plus dropping the tree, the
// extract side is extract_file_with_bindings plus dropping its facts; both sums and the failure
// count are divided by the round count at the end.
void run(benchmark::State& state, const std::vector<SourceFile>& files) {
  const extract::BindingRules rules = extract::BindingRules::with_defaults();
  Clock::duration parse_time{};
  Clock::duration extract_time{};
  std::size_t bytes = 0;
  std::size_t failed = 0;
  for (const SourceFile& file : files) bytes += file.source.size();
  for (auto _ : state) {
    for (const SourceFile& file : files) {
      // The grammar is chosen by path alone: tsx when is_tsx_path holds, the typescript grammar
      // otherwise, JavaScript files included.
      const TSLanguage* grammar =
          extract::ecmascript::is_tsx_path(file.path) ? tree_sitter_tsx() : tree_sitter_typescript();
      const Clock::time_point start = Clock::now();
      Result<ts::ParsedTree> parsed = ts::parse_file(grammar, file.source, file.path);
      benchmark::DoNotOptimize(parsed);
      parsed = std::unexpected(VornikError::parse(""));  // the tree goes inside the timed part
      const Clock::time_point parsed_at = Clock::now();
      Result<graph::FileFacts> facts = extract::extract_file_with_bindings(file.lang, file.source, file.path, rules);
      if (!facts) ++failed;
      benchmark::DoNotOptimize(facts);
      // Dropping the facts before extracted_at bills their freeing to the extraction side.
      facts = std::unexpected(VornikError::parse(""));
      const Clock::time_point extracted_at = Clock::now();
      parse_time += parsed_at - start;
      extract_time += extracted_at - parsed_at;
    }
  }
  // Per-round milliseconds: 300 ms summed over 3 rounds gives 100.
  const auto ms = [&](Clock::duration total) {
    return std::chrono::duration<double, std::milli>(total).count() / static_cast<double>(state.iterations());
  };
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["failed"] = static_cast<double>(failed) / static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["parse_ms"] = ms(parse_time);
  state.counters["extract_ms"] = ms(extract_time);
  // Extraction time as a multiple of parse time: 40 ms of parsing and 100 ms of extracting per
  // round give 2.5.
  state.counters["ratio"] = ms(extract_time) / ms(parse_time);
}

void corpus(benchmark::State& state) {
  const char* root = std::getenv("VORNIK_BENCH_ECMASCRIPT_CORPUS");
  if (root == nullptr) {
    state.SkipWithError("set VORNIK_BENCH_ECMASCRIPT_CORPUS to a directory of TypeScript/JavaScript files");
    return;
  }
  // A missing or unreadable directory gives an empty list and so the skip below.
  const std::vector<SourceFile> files = read_corpus(root);
  if (files.empty()) {
    state.SkipWithError("no TypeScript/JavaScript files in VORNIK_BENCH_ECMASCRIPT_CORPUS");
    return;
  }
  run(state, files);
}

void generated_tsx(benchmark::State& state) {
  // Labeled TypeScript with a .tsx path, so the parse takes the tsx grammar, as the TypeScript
  // front end does for .tsx paths.
  run(state, {SourceFile{"bench/gen.tsx", generate_tsx(), Language::TypeScript}});
}

BENCHMARK(corpus)->Name("extract_vs_parse_corpus/ecmascript")->Unit(benchmark::kMillisecond);
BENCHMARK(generated_tsx)->Name("extract_vs_parse/tsx")->Unit(benchmark::kMillisecond);

}  // namespace
