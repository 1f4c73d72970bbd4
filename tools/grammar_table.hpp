// Grammar names to language functions, for the tools and the grammar tests, from languages.def.
// The library itself picks grammars through its language table, not through this list.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "src/extract/grammars.hpp"

namespace vornik::tools {

struct GrammarEntry {
  std::string_view name;  // suffix of tree_sitter_<name>
  const TSLanguage* (*language)();
};

namespace detail {

// Every grammar a row names, in row order; languages that share a grammar name it twice.
inline constexpr GrammarEntry kNamed[] = {
#define VORNIK_LANGUAGE(value, tag, grammar, ...) {#grammar, tree_sitter_##grammar},
#define VORNIK_GRAMMAR(grammar) {#grammar, tree_sitter_##grammar},
#include "src/core/languages.def"
};

struct Unique {
  std::array<GrammarEntry, std::size(kNamed)> entries{};
  std::size_t count = 0;
};

consteval Unique unique_grammars() {
  Unique unique;
  for (const GrammarEntry& entry : kNamed) {
    bool seen = false;
    for (std::size_t i = 0; i < unique.count; ++i) seen = seen || unique.entries[i].name == entry.name;
    if (!seen) unique.entries[unique.count++] = entry;
  }
  return unique;
}

inline constexpr Unique kUnique = unique_grammars();

}  // namespace detail

/// Each compiled grammar once.
inline constexpr std::span<const GrammarEntry> kGrammars(detail::kUnique.entries.data(), detail::kUnique.count);

/// The grammar called `name`, or nullptr when there is none.
inline const GrammarEntry* find_grammar(std::string_view name) {
  for (const GrammarEntry& entry : kGrammars) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace vornik::tools
