// The per-file driver: picks the language's front end, runs it, keeps the first symbol of each
// identifier and validates the facts against the path, the language and the source length.
#pragma once

#include <string_view>

#include "core/error.hpp"
#include "extract/binding.hpp"
#include "graph/types.hpp"
#include "core/lang.hpp"

namespace vornik::extract {

/// The file's validated facts, or the front end's error unchanged, or MalformedFacts.
/// `rules` reach the Rust, TypeScript/JavaScript and Python front ends only.
[[nodiscard]] Result<graph::FileFacts> extract_file_with_bindings(Language lang, std::string_view source,
                                                                  std::string_view path, const BindingRules& rules);

/// Drops every symbol whose identifier an earlier symbol already has (nothing else changes),
/// then validates the facts against `path`, `lang` and the length of `source`.
[[nodiscard]] Result<graph::FileFacts> normalize_and_validate(graph::FileFacts facts, Language lang,
                                                              std::string_view source, std::string_view path);

}  // namespace vornik::extract
