// Compiling a tree-sitter query with the system's error text, and running it over a tree of
// any depth.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "extract/ts.hpp"
#include "core/lang.hpp"

namespace vornik::extract {

/// Compiles `text` for `grammar`. On failure InvalidQuery with the tag of `lang` and the
/// message "Query error at {row}:{column}. {kind}{detail}".
[[nodiscard]] Result<ts::Query> compile_query(const TSLanguage* grammar, std::string_view text, Language lang);

/// The id of the capture called exactly `name`; none when the query has no such capture.
std::optional<std::uint32_t> capture_id(const TSQuery* query, std::string_view name);

/// Calls `on_match` for every match of `query` under `root`. On trees up to tens of thousands
/// of levels deep the matches come exactly in query-cursor order; deeper trees are run in
/// bands of levels (a single cursor loses matches there), each band in cursor order.
void for_each_match(TSNode root, const TSQuery* query, const std::function<void(const TSQueryMatch&)>& on_match);

}  // namespace vornik::extract
