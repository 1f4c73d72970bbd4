// The bare parse of a list of files, the yardstick of bench/road.py: reads paths on stdin (one a
// line), parses each whole file once with the grammar its language uses, and prints a JSON line
// with the best of N rounds (the argument, default 3).
//
//   find lib -name '*.py' | build/bench/bench_parse_files 5
//   {"files": 668, "bytes": 11300000, "failed": 0, "seconds": 0.91}
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "extract/grammars.hpp"
#include "extract/ts.hpp"
#include "lang.hpp"

namespace {

struct SourceFile {
  std::string path;
  std::string text;
  const TSLanguage* grammar;
};

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The grammar a front end parses the file with: the language's own, except that TypeScript and
// JavaScript take tsx for .tsx and .jsx.
const TSLanguage* grammar_of(vornik::Language lang, std::string_view path) {
  if ((lang == vornik::Language::TypeScript || lang == vornik::Language::JavaScript) &&
      (ends_with(path, ".tsx") || ends_with(path, ".jsx"))) {
    return tree_sitter_tsx();
  }
  switch (lang) {
#define VORNIK_LANGUAGE(value, tag, grammar, ...) \
  case vornik::Language::value:                   \
    return tree_sitter_##grammar();
#include "languages.def"
#undef VORNIK_LANGUAGE
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<SourceFile> files;
  std::size_t bytes = 0;
  for (std::string path; std::getline(std::cin, path);) {
    std::optional<vornik::Language> lang = vornik::Language::from_path(path);
    if (!lang) continue;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files.push_back({path, std::move(text).str(), grammar_of(*lang, path)});
    bytes += files.back().text.size();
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
