// Checks that one file's facts are consistent in themselves and with the file they came from.
// Both entry points stop at the first fault, in a fixed order of checks, and report it as
// MalformedFacts naming the facts' own file; neither changes the facts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "graph/types.hpp"
#include "core/lang.hpp"

namespace vornik::graph {

/// What the caller knows about the file: its path, its source length in bytes, its language.
struct ValidationContext {
  std::string_view file;
  std::uint64_t source_len = 0;
  Language lang = Language::Rust;
};

/// Unique symbol identifiers, scope parents in range and acyclic, reference and binding scopes in range.
[[nodiscard]] Result<void> validate_structure(const FileFacts& facts);

/// validate_structure, then path, language, spans, occurrences, roles, scopes, binding targets and
/// exports against the context.
[[nodiscard]] Result<void> validate_file_facts_with_context(const FileFacts& facts, const ValidationContext& context);

/// The span fault of `label` ("{label} has reversed span", "{label} span is outside source"); none when sound.
std::optional<std::string> validate_span(std::uint64_t start, std::uint64_t end, std::uint64_t source_len,
                                         std::string_view label);

/// The identity fault of `label` (a local identifier of another file, a global one of another
/// language); none when sound.
std::optional<std::string> validate_identity(const SymbolId& id, const ValidationContext& context,
                                             std::string_view label);

}  // namespace vornik::graph
