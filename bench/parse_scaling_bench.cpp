// Parse time against input size for inputs that once took time quadratic in their length, or
// looped in error recovery (grammar scanners and the runtime: see grammars/patches/; the work
// budget: src/extract/ts.cpp). Each construct is one row at n units and one at 4n; the target is
// the 4n row within 5x of the n row and every row under 1000 ms per 100 KB.
//
//   build/bench/bench_parse_scaling
//   VORNIK_BENCH_HOSTILE=<dir> build/bench/bench_parse_scaling    also the mutated files there
//
// Counters: kb (input size), parse_ms (tree-sitter parse with the work budget), extract_ms (the
// whole driver: parse, front end, validation), parse_ms_per_100kb, peak_mb (the most memory the
// runtime held for the parse).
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
  std::string_view path = {};
  // Each unit wraps what came before (unit = "open|close"): nested constructs.
  bool nests = false;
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
      {"kotlin/annotation_at_the_end", Language::Kotlin, tree_sitter_kotlin,
       "fun f{n}(): Int { return b.c[1] }\n", {}, "@Suppress", 2000},
      {"scala/one_line_definitions", Language::Scala, tree_sitter_scala,
       "def f{n}(a: Int): Int = { g(a) + b.c(1) }; ", "object O { ", "}\n", 1500},
      {"scala/definitions_on_lines", Language::Scala, tree_sitter_scala,
       "  def f{n}(a: Int): Int = { g(a) + b.c(1) }\n", "object O {\n", "}\n", 6000},
      {"scala/one_line_extra_parens", Language::Scala, tree_sitter_scala,
       "def f{n}(a: Int) = g(a)) ; ", "object O { ", "}\n", 1500},
      {"javascript/bracket_newlines", Language::JavaScript, tree_sitter_typescript, "\n", "[", "}", 30, "a.js"},
      {"typescript/bracket_newlines", Language::TypeScript, tree_sitter_typescript, "\n", "[", "}", 30, "a.ts"},
      {"tsx/bracket_newlines", Language::TypeScript, tree_sitter_tsx, "\n", "[", "}", 30, "a.tsx"},
      {"javascript/bracket_tabs", Language::JavaScript, tree_sitter_typescript, "\t", "(\"\",[", "}", 610, "a.js"},
      {"svelte/nested_divs", Language::Svelte, tree_sitter_svelte, "<div>", {}, {}, 8000, "A.svelte"},
      {"svelte/if_else_blocks", Language::Svelte, tree_sitter_svelte, "{#if a}{:else}{/if}\n", {}, {}, 1000, "A.svelte"},
      {"svelte/else_if_blocks", Language::Svelte, tree_sitter_svelte, "{#if a}{:else if b}{/if}\n", {}, {}, 1000, "A.svelte"},
      {"svelte/then_blocks", Language::Svelte, tree_sitter_svelte, "{#await p}{:then v}{/await}\n", {}, {}, 1000, "A.svelte"},
      {"svelte/catch_blocks", Language::Svelte, tree_sitter_svelte, "{#await p}{:catch e}{/await}\n", {}, {}, 1000, "A.svelte"},
      {"svelte/else_blocks_in_each", Language::Svelte, tree_sitter_svelte,
       "  {#if a}\n    <p>{x}</p>\n  {:else}\n    <p>y</p>\n  {/if}\n", "{#each xs as x}\n", "{/each}\n", 1000, "A.svelte"},
      {"sql/dotted_name", Language::Sql, tree_sitter_sql, ".a", "SELECT a", ";\n", 6250, "a.sql"},
      {"lua/run_of_brackets", Language::Lua, tree_sitter_lua, "[", {}, {}, 12500, "a.lua"},
      {"luau/run_of_brackets", Language::Luau, tree_sitter_luau, "[", {}, {}, 12500, "a.luau"},
      {"hcl/nested_templates", Language::Hcl, tree_sitter_hcl, "\"${|}\"", "a = ", "\n", 25000, "main.tf", true},
      {"hcl/broken_heredoc_templates", Language::Hcl, tree_sitter_hcl, "x{n} = <<EOT\n${a(}\n${b +}\nEOT\n", {}, {}, 2000,
       "main.tf"},
      // Error recovery opened interpolations in quoted strings that nothing closed: superlinear.
      {"hcl/quoted_missing_braces", Language::Hcl, tree_sitter_hcl, "b{n} = \"${local.a-cluster${var.suffix}\"\n", {}, {},
       4000, "main.tf"},
      {"hcl/heredoc_ifs_left_open", Language::Hcl, tree_sitter_hcl, "x{n} = <<EOT\n%{ if a }\nEOT\n", {}, {}, 4000,
       "main.tf"},
      {"java/lines_of_quotes", Language::Java, tree_sitter_java, "{q5000}\n", {}, {}, 5, "A.java"},
      {"jsx/lines_of_quotes", Language::JavaScript, tree_sitter_tsx, "{s1000}\n", {}, {}, 12, "a.jsx"},
      // Memory grew with the square of the length (peak_mb), almost all of it within one accept
      // of the runtime, where the memory bound's check between parse actions does not see it.
      {"svelte/else_blocks_memory", Language::Svelte, tree_sitter_svelte, "{#if a}{:else}{/if}\n", {}, {}, 250,
       "A.svelte"},
      {"dart/one_line_calls", Language::Dart, tree_sitter_dart, "print(1); ", "void g() { ", "}\n", 1000, "a.dart"},
      // Every line an error the stack versions pile up over: steps that allocate and read every
      // child, once counted as cheaply as a step of stack walking (13 s at 1 MB).
      {"python/comment_openers", Language::Python, tree_sitter_python, "<!--\n", {}, {}, 20000, "a.py"},
      {"go/comment_openers", Language::Go, tree_sitter_go, "<!--\n", {}, {}, 20000, "a.go"},
      {"c/comment_openers", Language::C, tree_sitter_c, "<!--\n", {}, {}, 20000, "a.c"},
      {"java/one_bad_member", Language::Java, tree_sitter_java,
       "class W{n} extends B {\n  int run{n}(String v) { if (v.size() > 3) { f(v); } return 1; }\n}\n",
       "class A {\n  native Widg]^iIz-p\"BI)j+rl0`ovOLc#'mO@GWet1 helper1(String v);\n}\n", {}, 300, "Gen.java"},
  };
  return list;
}

std::string generate(const Construct& construct, int units) {
  if (construct.nests) {
    const std::size_t bar = construct.unit.find('|');
    std::string open, close;
    for (int i = 0; i < units; ++i) {
      open += construct.unit.substr(0, bar);
      close += construct.unit.substr(bar + 1);
    }
    return std::string(construct.prologue) + open + "x" + close + std::string(construct.epilogue);
  }
  // "{q5000}" is 5,000 double quotes, "{s1000}" 1,000 single quotes.
  if (construct.unit.starts_with("{q") || construct.unit.starts_with("{s")) {
    const char quote = construct.unit[1] == 'q' ? '"' : '\'';
    const std::size_t close = construct.unit.find('}');
    const int count = std::stoi(std::string(construct.unit.substr(2, close - 2)));
    std::string line = std::string(static_cast<std::size_t>(count), quote) + std::string(construct.unit.substr(close + 1));
    std::string out(construct.prologue);
    for (int i = 0; i < units; ++i) out += line;
    return out + std::string(construct.epilogue);
  }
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
  ts::ParseUse use;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Result<ts::ParsedTree> parsed = ts::parse_file(grammar(), source, path);
    use = ts::last_parse_use();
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
  state.counters["peak_mb"] = static_cast<double>(use.peak_bytes) / (1 << 20);
}

void generated(benchmark::State& state, const Construct& construct) {
  const std::string source = generate(construct, static_cast<int>(state.range(0)));
  const std::string_view path = !construct.path.empty()                ? construct.path
                                : construct.lang == Language::Kotlin ? "bench/Gen.kt"
                                                                     : "bench/Gen.scala";
  measure(state, construct.lang, construct.grammar, source, path);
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

// A file read as Latin-1, as a caller that decodes it so hands it over.
std::string read_latin1(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream raw;
  raw << in.rdbuf();
  std::string text;
  for (const char c : std::move(raw).str()) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

struct HostileFile {
  std::string_view file;
  Language lang;
  const TSLanguage* (*grammar)();
  bool latin1 = false;
};

const std::vector<HostileFile>& hostile_files() {
  static const std::vector<HostileFile> list{
      {"scala-5873.scala", Language::Scala, tree_sitter_scala},
      {"scala-6303.scala", Language::Scala, tree_sitter_scala},
      {"java-6021.java", Language::Java, tree_sitter_java},
      {"javascript-5278.js", Language::JavaScript, tree_sitter_typescript},
      {"javascript-tabs.js", Language::JavaScript, tree_sitter_typescript},
      {"jsx-3827.jsx", Language::JavaScript, tree_sitter_tsx, true},
      {"lua-6550.lua", Language::Lua, tree_sitter_lua},
      {"lua-7869.lua", Language::Lua, tree_sitter_lua},
      {"svelte-2509.svelte", Language::Svelte, tree_sitter_svelte},
      {"svelte-2690.svelte", Language::Svelte, tree_sitter_svelte},
      {"svelte-else-blocks-1000.svelte", Language::Svelte, tree_sitter_svelte},
  };
  return list;
}

void hostile(benchmark::State& state, const HostileFile& hostile_file) {
  const std::string_view file = hostile_file.file;
  const char* dir = std::getenv("VORNIK_BENCH_HOSTILE");
  if (dir == nullptr) {
    state.SkipWithError("set VORNIK_BENCH_HOSTILE to the directory of hostile inputs");
    return;
  }
  const std::string path = std::string(dir) + "/" + std::string(file);
  const std::string source = hostile_file.latin1 ? read_latin1(path) : read_replacing_invalid_utf8(path);
  if (source.empty()) {
    state.SkipWithError(("cannot read " + path).c_str());
    return;
  }
  measure(state, hostile_file.lang, hostile_file.grammar, source, file);
}

const bool kRegistered = [] {
  for (const Construct& construct : constructs()) {
    benchmark::RegisterBenchmark(std::string(construct.name).c_str(), generated, construct)
        ->Arg(construct.units)
        ->Arg(4 * construct.units)
        ->Unit(benchmark::kMillisecond);
  }
  for (const HostileFile& file : hostile_files()) {
    benchmark::RegisterBenchmark(("hostile/" + std::string(file.file)).c_str(), hostile, file)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
