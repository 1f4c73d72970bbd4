// SQL handed to a database library in a string literal becomes references to the tables and
// views it names.
#pragma once

#include <tree_sitter/api.h>

#include <string_view>
#include <vector>

#include "graph/types.hpp"

namespace vornik::extract {

/// Parses the text of `argument`'s first direct child of kind `content_kind` ("string_content",
/// "string_fragment") as SQL and appends one cross_artifact TypeRef per table or view it names,
/// positioned in the whole source, the schema as qualifier. Never fails: no content child, an
/// unusable SQL grammar or no tree append nothing.
void emit_embedded_sql_refs(TSNode argument, std::string_view content_kind, std::string_view source,
                            std::string_view path, std::vector<graph::Reference>& refs);

}  // namespace vornik::extract
