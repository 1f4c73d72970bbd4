// Parse time against input size for Kotlin and Scala inputs that once took time quadratic in
// their length (the grammars' scanners: see grammars/patches/). Each construct is one row at n
// units and one at 4n; the target is the 4n row within 5x of the n row and every row under
// 1000 ms per 100 KB.
//
//   build/bench/bench_jvm_parse_scaling
//   VORNIK_BENCH_HOSTILE=<dir> build/bench/bench_jvm_parse_scaling    also the mutated files there
//
// Counters: kb (input size), parse_ms (tree-sitter parse with the work budget), extract_ms (the
// whole driver: parse, front end, validation), parse_ms_per_100kb.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "extract/dispatch.hpp"
#include "extract/grammars.hpp"
#include "extract/ts.hpp"

namespace {

using namespace vornik;

struct Construct {
  std::string_view name;
  Language lang;
  const TSLanguage* (*grammar)();
  std::string_view unit;  // "{n}" becomes the unit's number
  std::string_view prologue = {};
  std::string_view epilogue = {};
  int units = 0;  // n; the second row has 4n
};

const std::vector<Construct>& constructs() {
  static const std::vector<Construct> list{
      {"kotlin/top_level_functions", Language::Kotlin, tree_sitter_kotlin,
       "fun f{n}(): Int { return b.c[1] }\n", {}, {}, 2000},
      {"kotlin/class_methods", Language::Kotlin, tree_sitter_kotlin,
       "    fun f{n}(): Int { return b.c[1] }\n", "class A {\n", "}\n", 2000},
      {"kotlin/functions_with_calls", Language::Kotlin, tree_sitter_kotlin,
       "fun f{n}(a: Int): Int { return g(a) + b.c[1] }\n", {}, {}, 6000},
      {"kotlin/one_line_class_bodies", Language::Kotlin, tree_sitter_kotlin,
       "class A{n} { companion object { fun create() = 1 } }\n", {}, {}, 2000},
      {"kotlin/unclosed_comments", Language::Kotlin, tree_sitter_kotlin, "/*", {}, {}, 12500},
      {"scala/one_line_definitions", Language::Scala, tree_sitter_scala,
       "def f{n}(a: Int): Int = { g(a) + b.c(1) }; ", "object O { ", "}\n", 1500},
      {"scala/definitions_on_lines", Language::Scala, tree_sitter_scala,
       "  def f{n}(a: Int): Int = { g(a) + b.c(1) }\n", "object O {\n", "}\n", 6000},
      {"scala/one_line_extra_parens", Language::Scala, tree_sitter_scala,
       "def f{n}(a: Int) = g(a)) ; ", "object O { ", "}\n", 1500},
  };
  return list;
}

std::string generate(const Construct& construct, int units) {
  std::string out(construct.prologue);
  for (int i = 0; i < units; ++i) {
    const std::string n = std::to_string(i);
    std::string_view unit = construct.unit;
    for (std::size_t at = unit.find("{n}"); at != std::string_view::npos; at = unit.find("{n}")) {
      out += unit.substr(0, at);
      out += n;
      unit.remove_prefix(at + 3);
    }
    out += unit;
  }
  out += construct.epilogue;
  return out;
}

void measure(benchmark::State& state, Language lang, const TSLanguage* (*grammar)(), const std::string& source,
             std::string_view path) {
  using Clock = std::chrono::steady_clock;
  Clock::duration parse_time{};
  Clock::duration extract_time{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Result<ts::ParsedTree> parsed = ts::parse_file(grammar(), source, path);
    benchmark::DoNotOptimize(parsed);
    parsed = std::unexpected(VornikError::parse(""));  // the tree goes inside the timed part
    const Clock::time_point parsed_at = Clock::now();
    Result<graph::FileFacts> facts = extract::extract_file_with_bindings(lang, source, path, {});
    benchmark::DoNotOptimize(facts);
    facts = std::unexpected(VornikError::parse(""));
    const Clock::time_point extracted_at = Clock::now();
    parse_time += parsed_at - start;
    extract_time += extracted_at - parsed_at;
  }
  const auto ms = [&](Clock::duration total) {
    return std::chrono::duration<double, std::milli>(total).count() / static_cast<double>(state.iterations());
  };
  const double kb = static_cast<double>(source.size()) / 1024.0;
  state.counters["kb"] = kb;
  state.counters["parse_ms"] = ms(parse_time);
  state.counters["extract_ms"] = ms(extract_time);
  state.counters["parse_ms_per_100kb"] = ms(parse_time) * 100.0 / kb;
}

void generated(benchmark::State& state, const Construct& construct) {
  const std::string source = generate(construct, static_cast<int>(state.range(0)));
  measure(state, construct.lang, construct.grammar, source,
          construct.lang == Language::Kotlin ? "bench/Gen.kt" : "bench/Gen.scala");
}

// The length of the valid UTF-8 sequence at `at`, 0 when there is none.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > bytes.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(bytes[at + i]) & 0xC0) != 0x80) return 0;
  return length;
}

// A mutated real file as a Python caller hands it over: decoded as UTF-8, invalid bytes replaced.
std::string read_replacing_invalid_utf8(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream raw;
  raw << in.rdbuf();
  const std::string bytes = std::move(raw).str();
  std::string text;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = utf8_sequence_length(bytes, at);
    if (length == 0) {
      text += "\xEF\xBF\xBD";  // U+FFFD
      ++at;
    } else {
      text.append(bytes, at, length);
      at += length;
    }
  }
  return text;
}

void hostile(benchmark::State& state, std::string_view file) {
  const char* dir = std::getenv("VORNIK_BENCH_HOSTILE");
  if (dir == nullptr) {
    state.SkipWithError("set VORNIK_BENCH_HOSTILE to the directory of hostile inputs");
    return;
  }
  const std::string path = std::string(dir) + "/" + std::string(file);
  const std::string source = read_replacing_invalid_utf8(path);
  if (source.empty()) {
    state.SkipWithError(("cannot read " + path).c_str());
    return;
  }
  measure(state, Language::Scala, tree_sitter_scala, source, file);
}

const bool kRegistered = [] {
  for (const Construct& construct : constructs()) {
    benchmark::RegisterBenchmark(std::string(construct.name).c_str(), generated, construct)
        ->Arg(construct.units)
        ->Arg(4 * construct.units)
        ->Unit(benchmark::kMillisecond);
  }
  for (std::string_view file : {"scala-5873.scala", "scala-6303.scala"}) {
    benchmark::RegisterBenchmark(("hostile/" + std::string(file)).c_str(), hostile, file)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
