// The bare parse a benchmark weighs an extraction against: the parse the front end starts from,
// with the grammar it uses, and nothing of the extraction.
//
//   const TSLanguage* grammar = bench::grammar_of(lang, path);
//   bool parsed = bench::bare_parse(lang, source, path);  // the tree freed inside
//   bench::settle_freed_blocks();                         // at the end of each timed part
#pragma once

#include <tree_sitter/api.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/lang.hpp"
#include "extract/ecmascript/ecmascript.hpp"
#include "extract/frame/walk.hpp"
#include "extract/grammars.hpp"
#include "extract/ts.hpp"

namespace vornik::bench {

// The grammar a front end parses the file with: the language's own, except that TypeScript and
// JavaScript take tsx for .tsx and .jsx (the typescript grammar only recovers from JSX, and
// slower).
inline const TSLanguage* grammar_of(Language lang, std::string_view path) {
  if ((lang == Language::TypeScript || lang == Language::JavaScript) && extract::ecmascript::is_tsx_path(path)) {
    return tree_sitter_tsx();
  }
  switch (lang) {
#define VORNIK_LANGUAGE(value, tag, grammar, ...) \
  case Language::value:                           \
    return tree_sitter_##grammar();
#include "core/languages.def"
#undef VORNIK_LANGUAGE
  }
  return nullptr;
}

// The bare parse of one file; false when it gave no tree within its budgets. A Svelte file's
// scripts are parsed again as TypeScript by its front end, so their parse belongs to it too.
inline bool bare_parse(Language lang, std::string_view source, std::string_view path) {
  std::optional<ts::ParsedTree> parsed = ts::parse_text(grammar_of(lang, path), source);
  if (!parsed || lang != Language::Svelte) return parsed.has_value();
  extract::walk_preorder(parsed->root(), [&](const extract::WalkNode& at) {
    const bool raw_script = std::string_view(ts_node_type(at.node)) == "raw_text" && !ts_node_is_null(at.parent) &&
                            std::string_view(ts_node_type(at.parent)) == "script_element";
    if (raw_script) {
      const std::string_view text =
          source.substr(ts_node_start_byte(at.node), ts_node_end_byte(at.node) - ts_node_start_byte(at.node));
      (void)ts::parse_text(tree_sitter_typescript(), text);
    }
    return true;
  });
  return true;
}

// glibc sets a freed tree's small blocks aside and merges them only at the next large request,
// which would bill one side's frees to the other. Each timed part ends with such a request, so a
// parse and an extraction each pay for the memory they gave back.
inline void settle_freed_blocks() {
  void* block = std::malloc(4096);
  asm volatile("" : : "r"(block) : "memory");
  std::free(block);
}

}  // namespace vornik::bench
