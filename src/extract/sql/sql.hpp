// The walk that finds table and view names in SQL text, shared by the SQL front end and by
// SQL found inside string literals of other languages.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornik::extract {

/// One table or view name used in SQL text; positions are those of the whole object
/// reference (its schema, when written) in the parsed text.
struct SqlEntityRef {
  std::string name;                   // unquoted
  std::optional<std::string> schema;  // unquoted; present (maybe empty) when written
  std::uint64_t byte = 0;
  std::uint32_t row = 0;     // 0-based
  std::uint32_t column = 0;  // 0-based, in bytes
  friend bool operator==(const SqlEntityRef&, const SqlEntityRef&) = default;
};

/// Strips one pair of enclosing double quotes or backquotes; everything else stays as written.
std::string_view unquote_sql_identifier(std::string_view text) noexcept;

/// Appends, in document order, every object reference below `root` (of a tree parsed with the
/// sql grammar from `source`) that is not the name a CREATE TABLE / VIEW / MATERIALIZED VIEW
/// defines and whose unquoted name is not empty. Iterative: any nesting depth is fine.
void collect_entity_refs(TSNode root, std::string_view source, std::vector<SqlEntityRef>& out);

}  // namespace vornik::extract
