// The bare parse of a list of files (bench/road.py times its own, beside each extraction): reads
// paths on stdin (one a line), parses each whole file once with the grammar its language uses,
// and prints a JSON line with the best of N rounds (the argument, default 3).
//
//   find lib -name '*.py' | build/bench/bench_parse_files 5
//   {"files": 668, "bytes": 11300000, "failed": 0, "seconds": 0.91}
//
// With the argument `use`, parses each file once and prints what it used of the parse's budgets
// (src/extract/ts.cpp), a line per file: steps of work per byte, the share of the work allowed,
// peak memory per byte, the share of the memory allowed, bytes, path.
//
//   find /usr/include -name '*.h' | build/bench/bench_parse_files use | sort -gk2 | tail
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bare_parse.hpp"
#include "core/lang.hpp"
#include "extract/ts.hpp"

namespace {

struct SourceFile {
  std::string path;
  std::string text;
  const TSLanguage* grammar;
};

// The file named on the next line of stdin whose language the module serves, read whole; none at
// the end of the list.
std::optional<SourceFile> next_source_file() {
  for (std::string path; std::getline(std::cin, path);) {
    std::optional<vornik::Language> lang = vornik::Language::from_path(path);
    if (!lang) continue;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const TSLanguage* grammar = vornik::bench::grammar_of(*lang, path);
    return SourceFile{std::move(path), std::move(text).str(), grammar};
  }
  return std::nullopt;
}

int print_budget_use() {
  while (std::optional<SourceFile> file = next_source_file()) {
    const std::string& path = file->path;
    const std::string& text = file->text;
    if (text.empty()) continue;
    const bool parsed = vornik::ts::parse_file(file->grammar, text, path).has_value();
    const vornik::ts::ParseUse use = vornik::ts::last_parse_use();
    const auto size = static_cast<double>(text.size());
    std::printf("%.1f %.4f %.1f %.4f %zu %s%s\n", static_cast<double>(use.steps) / size,
                static_cast<double>(use.steps) / static_cast<double>(use.steps_allowed),
                static_cast<double>(use.peak_bytes) / size,
                static_cast<double>(use.peak_bytes) / static_cast<double>(use.bytes_allowed), text.size(), path.c_str(),
                parsed ? "" : " (parse error)");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "use") return print_budget_use();
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<SourceFile> files;
  std::size_t bytes = 0;
  while (std::optional<SourceFile> file = next_source_file()) {
    bytes += file->text.size();
    files.push_back(std::move(*file));
  }
  double best = 0;
  std::size_t failed = 0;
  for (int round = 0; round < rounds; ++round) {
    failed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const SourceFile& file : files) {
      if (!vornik::ts::parse_file(file.grammar, file.text, file.path)) ++failed;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (round == 0 || seconds < best) best = seconds;
  }
  std::printf("{\"files\": %zu, \"bytes\": %zu, \"failed\": %zu, \"seconds\": %.6f}\n", files.size(), bytes, failed,
              best);
  return 0;
}
