// Running TypeScript/JavaScript through the extraction driver (so validation checks every
// result), and short ways to name what comes out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "extract/binding.hpp"
#include "extract/dispatch.hpp"
#include "graph/types.hpp"
#include "lang.hpp"

namespace vornik::extract::ecma_testing {

using graph::FileFacts;
using graph::Reference;
using graph::RefRole;

/// The driver's validated facts for `source` at `path` (language from the path). A failure is
/// reported and gives empty facts.
inline FileFacts extract(std::string_view path, std::string_view source, const BindingRules& rules = {}) {
  std::optional<Language> lang = Language::from_path(path);
  if (!lang) {
    ADD_FAILURE() << "no language for " << path;
    return {};
  }
  Result<FileFacts> facts = extract_file_with_bindings(*lang, source, path, rules);
  if (!facts) {
    ADD_FAILURE() << facts.error().text();
    return {};
  }
  return std::move(*facts);
}

/// "Kind name Visibility" of each symbol, in order.
inline std::vector<std::string> symbol_rows(const FileFacts& facts) {
  std::vector<std::string> rows;
  for (const graph::Symbol& symbol : facts.symbols) {
    rows.push_back(std::string(graph::name_of(symbol.kind)) + " " + symbol.name + " " +
                   std::string(graph::name_of(symbol.visibility)));
  }
  return rows;
}

/// The references of one role, in order.
inline std::vector<Reference> refs_of(const FileFacts& facts, RefRole role) {
  std::vector<Reference> out;
  for (const Reference& ref : facts.references) {
    if (ref.role == role) out.push_back(ref);
  }
  return out;
}

/// "name@byte" of the references of one role, plus " q=<qualifier>" and " self" when set.
inline std::vector<std::string> ref_rows(const FileFacts& facts, RefRole role) {
  std::vector<std::string> rows;
  for (const Reference& ref : refs_of(facts, role)) {
    std::string row = ref.name + "@" + std::to_string(ref.occ.byte);
    if (ref.qualifier) row += " q=" + *ref.qualifier;
    if (ref.self_receiver) row += " self";
    rows.push_back(row);
  }
  return rows;
}

/// Names of the references of one role, in order.
inline std::vector<std::string> ref_names(const FileFacts& facts, RefRole role) {
  std::vector<std::string> names;
  for (const Reference& ref : refs_of(facts, role)) names.push_back(ref.name);
  return names;
}

/// The byte offset of the first occurrence of `needle` in `source` (it must be there).
inline std::uint64_t at(std::string_view source, std::string_view needle) {
  const std::size_t pos = source.find(needle);
  EXPECT_NE(pos, std::string_view::npos) << needle;
  return pos;
}

}  // namespace vornik::extract::ecma_testing
