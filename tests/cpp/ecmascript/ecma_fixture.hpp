// The TypeScript/JavaScript tests' helpers: the shared ones, extraction choosing the language
// from the path, and the references of one role as they are.
#pragma once

#include <string_view>
#include <vector>

#include "front_ends/fixture.hpp"

namespace vornik::extract::ecma_testing {

using front_end_testing::names_of;
using front_end_testing::offset_of;
using front_end_testing::refs_of;
using front_end_testing::symbol_rows;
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
  return front_end_testing::extract(*lang, source, path, rules);
}

/// The references of one role, in order.
inline std::vector<Reference> references_of(const FileFacts& facts, RefRole role) {
  std::vector<Reference> out;
  for (const Reference& ref : facts.references)
    if (ref.role == role) out.push_back(ref);
  return out;
}

}  // namespace vornik::extract::ecma_testing
