// Extracting Rust snippets through the driver (so validation checks every result) and printing
// facts compactly for comparisons.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "extract/binding.hpp"
#include "extract/dispatch.hpp"
#include "graph/types.hpp"

namespace vornik::extract::rust_testing {

/// The validated facts of `source` at `path`; fails the test on an error.
inline graph::FileFacts extract(std::string_view source, std::string_view path = "src/app.rs",
                                const BindingRules& rules = {}) {
  Result<graph::FileFacts> facts = extract_file_with_bindings(Language::Rust, source, path, rules);
  EXPECT_TRUE(facts) << facts.error().text();
  return facts ? std::move(*facts) : graph::FileFacts{};
}

/// "name@byte" plus " q=<qualifier>", " self", " from=<path>", " as=<imported name>", " pub",
/// " ctx=<context>", " sql" when set.
inline std::string describe(const graph::Reference& ref) {
  std::string text = ref.name + "@" + std::to_string(ref.occ.byte);
  if (ref.qualifier) text += " q=" + *ref.qualifier;
  if (ref.self_receiver) text += " self";
  if (ref.from_path) text += " from=" + *ref.from_path;
  if (ref.imported_name) text += " as=" + *ref.imported_name;
  if (ref.is_reexport) text += " pub";
  if (ref.type_ref_ctx) text += " ctx=" + std::string(graph::name_of(*ref.type_ref_ctx));
  if (ref.cross_artifact) text += " sql";
  return text;
}

/// The references of one role, described, in list order.
inline std::vector<std::string> refs_of(const graph::FileFacts& facts, graph::RefRole role) {
  std::vector<std::string> out;
  for (const graph::Reference& ref : facts.references)
    if (ref.role == role) out.push_back(describe(ref));
  return out;
}

/// Every reference as "Role name@byte ...", in list order.
inline std::vector<std::string> all_refs(const graph::FileFacts& facts) {
  std::vector<std::string> out;
  for (const graph::Reference& ref : facts.references)
    out.push_back(std::string(graph::name_of(ref.role)) + " " + describe(ref));
  return out;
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

/// The byte offset of the `nth` (0-based) occurrence of `needle` in `source`.
inline std::uint64_t offset_of(std::string_view source, std::string_view needle, int nth = 0) {
  std::size_t at = source.find(needle);
  for (int i = 0; i < nth && at != std::string_view::npos; ++i) at = source.find(needle, at + 1);
  EXPECT_NE(at, std::string_view::npos) << needle;
  return at;
}

/// "name@<offset of needle>" with the rest appended, for expected descriptions.
inline std::string at(std::string_view source, std::string_view name, std::string_view needle, int nth = 0,
                      std::string_view rest = {}) {
  return std::string(name) + "@" + std::to_string(offset_of(source, needle, nth)) + std::string(rest);
}

}  // namespace vornik::extract::rust_testing
