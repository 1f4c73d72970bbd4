// Grammar names to language functions, for the tools, the example and the grammar tests.
// The library itself picks grammars through its language table, not through this list.
#pragma once

#include <array>
#include <string_view>

#include "src/extract/grammars.hpp"

namespace vornik::tools {

struct GrammarEntry {
  std::string_view name;  // suffix of tree_sitter_<name>
  const TSLanguage* (*language)();
};

inline constexpr std::array<GrammarEntry, 23> kGrammars{{
    {"bash", tree_sitter_bash},     {"c", tree_sitter_c},
    {"c_sharp", tree_sitter_c_sharp}, {"cpp", tree_sitter_cpp},
    {"dart", tree_sitter_dart},     {"go", tree_sitter_go},
    {"hcl", tree_sitter_hcl},
    {"java", tree_sitter_java},
    {"kotlin", tree_sitter_kotlin}, {"lua", tree_sitter_lua},
    {"luau", tree_sitter_luau},     {"pascal", tree_sitter_pascal},
    {"php", tree_sitter_php},       {"python", tree_sitter_python},
    {"ruby", tree_sitter_ruby},     {"rust", tree_sitter_rust},
    {"scala", tree_sitter_scala},   {"solidity", tree_sitter_solidity},
    {"sql", tree_sitter_sql},       {"svelte", tree_sitter_svelte},
    {"swift", tree_sitter_swift},   {"tsx", tree_sitter_tsx},
    {"typescript", tree_sitter_typescript},
}};

/// The grammar called `name`, or nullptr when there is none.
inline const GrammarEntry* find_grammar(std::string_view name) {
  for (const GrammarEntry& entry : kGrammars) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace vornik::tools
