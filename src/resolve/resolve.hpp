// Entry point of cross-file resolution: many files' facts and a tier in, one resolved graph out.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "graph/types.hpp"
#include "resolve/scope_graph.hpp"
#include "resolve/symbol_table.hpp"

namespace vornik::resolve {

/// "name": candidates looked up by bare name; "scope": bindings walked through scopes, then stitched.
enum class Tier : std::uint8_t { Name, Scope };

/// The tier named exactly "name" or "scope"; none for any other text.
[[nodiscard]] std::optional<Tier> tier_from_name(std::string_view name) noexcept;

/// Resolves `files` with the resolver of `tier`. Fails only with the MalformedFacts error of the
/// first file (in input order) whose structure is unsound, e.g. one whose symbols repeat an identifier.
[[nodiscard]] Result<graph::Vornik> resolve(std::vector<graph::FileFacts> files, Tier tier);

}  // namespace vornik::resolve
