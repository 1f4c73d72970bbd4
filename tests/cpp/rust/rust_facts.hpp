// The Rust tests' helpers: the shared ones, extraction of a Rust file, and the Rust tests'
// forms of symbols, bindings and expected references.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "front_ends/fixture.hpp"

namespace vornik::extract::rust_testing {

using front_end_testing::all_refs;
using front_end_testing::describe;
using front_end_testing::names_of;
using front_end_testing::offset_of;
using front_end_testing::refs_of;
using front_end_testing::repeated;

/// The validated facts of `source` at `path`; fails the test on an error.
inline graph::FileFacts extract(std::string_view source, std::string_view path = "src/app.rs",
                                const BindingRules& rules = {}) {
  return front_end_testing::extract(Language::Rust, source, path, rules);
}

/// "Kind name scip" per symbol, in list order.
inline std::vector<std::string> symbols_of(const graph::FileFacts& facts) {
  std::vector<std::string> out;
  for (const graph::Symbol& symbol : facts.symbols)
    out.push_back(std::string(graph::name_of(symbol.kind)) + " " + symbol.name + " " + symbol.id.to_scip_string());
  return out;
}

/// "Kind name@intro s<scope>" plus " t=<type name>" per binding of the given kinds, in list order.
inline std::vector<std::string> bindings_of(const graph::FileFacts& facts, std::initializer_list<graph::BindingKind> kinds) {
  std::vector<std::string> out;
  for (const graph::Binding& binding : facts.bindings) {
    if (std::find(kinds.begin(), kinds.end(), binding.kind) == kinds.end()) continue;
    std::string text = std::string(graph::name_of(binding.kind)) + " " + binding.name + "@" +
                       std::to_string(binding.intro) + " s" + std::to_string(binding.scope);
    if (binding.type_name) text += " t=" + *binding.type_name;
    out.push_back(std::move(text));
  }
  return out;
}

/// "name@<offset of needle>" with the rest appended, for expected descriptions.
inline std::string at(std::string_view source, std::string_view name, std::string_view needle, int nth = 0,
                      std::string_view rest = {}) {
  return std::string(name) + "@" + std::to_string(offset_of(source, needle, nth)) + std::string(rest);
}

}  // namespace vornik::extract::rust_testing
