// The C and C++ front ends' test helpers: the shared ones, extraction defaulting to a C file,
// and the C tests' form of local bindings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "front_ends/fixture.hpp"

namespace vornik::extract::c_testing {

using front_end_testing::describe;
using front_end_testing::offset_of;
using front_end_testing::refs_of;
using front_end_testing::repeated;
using front_end_testing::roles_and_names;
using front_end_testing::scope_rows;
using front_end_testing::symbol_rows;
using graph::FileFacts;
using graph::RefRole;

/// The driver's validated facts for `source` at `path`; a failure is reported and gives empty facts.
inline FileFacts extract(std::string_view source, std::string_view path = "lib/unit.c",
                         Language lang = Language::C) {
  return front_end_testing::extract(lang, source, path);
}

/// "Kind name@intro s=scope" plus " t=<type>" per binding other than Definition, in order.
inline std::vector<std::string> local_binding_rows(const FileFacts& facts) {
  std::vector<std::string> rows;
  for (const graph::Binding& binding : facts.bindings) {
    if (binding.kind == graph::BindingKind::Definition) continue;
    std::string row = std::string(graph::name_of(binding.kind)) + " " + binding.name + "@" +
                      std::to_string(binding.intro) + " s=" + std::to_string(binding.scope);
    if (binding.type_name) row += " t=" + *binding.type_name;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace vornik::extract::c_testing
