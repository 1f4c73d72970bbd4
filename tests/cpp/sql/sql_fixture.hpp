// Running SQL through the extraction driver, and short ways to name what comes out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "extract/binding.hpp"
#include "extract/dispatch.hpp"
#include "graph/types.hpp"
#include "symbol/id.hpp"

namespace vornik::extract::sql_testing {

using graph::FileFacts;
using symbol::Descriptor;
using symbol::SymbolId;

/// The driver's validated facts for one SQL file.
inline Result<FileFacts> extract_sql(std::string_view source, std::string_view path = "db/schema.sql") {
  return extract_file_with_bindings(Language::Sql, source, path, BindingRules{});
}

inline SymbolId sql_id(std::vector<Descriptor> descriptors) { return SymbolId::global("sql", std::move(descriptors)); }

/// "name@line" of each reference, for compact comparisons of what was found and where.
inline std::vector<std::string> ref_names(const std::vector<graph::Reference>& refs) {
  std::vector<std::string> out;
  for (const graph::Reference& ref : refs) out.push_back(ref.name + "@" + std::to_string(ref.occ.line));
  return out;
}

}  // namespace vornik::extract::sql_testing
