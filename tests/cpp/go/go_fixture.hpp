// Extracting Go snippets through the driver (so validation checks every result) and printing
// facts compactly for comparisons.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "extract/dispatch.hpp"
#include "graph/types.hpp"

namespace vornik::extract::go_testing {

/// The validated facts of `source` at `path`; fails the test on an error.
inline graph::FileFacts extract(std::string_view source, std::string_view path = "pkg/mod.go") {
  Result<graph::FileFacts> facts = extract_file_with_bindings(Language::Go, source, path, {});
  EXPECT_TRUE(facts) << facts.error().text();
  return facts ? std::move(*facts) : graph::FileFacts{};
}

/// The byte offset of the `nth` (0-based) occurrence of `needle` in `source`.
inline std::uint64_t offset_of(std::string_view source, std::string_view needle, int nth = 0) {
  std::size_t at = source.find(needle);
  for (int i = 0; i < nth && at != std::string_view::npos; ++i) at = source.find(needle, at + 1);
  EXPECT_NE(at, std::string_view::npos) << needle;
  return at;
}

/// "name@byte" plus " q=<qualifier>" and " ctx=<context>" when set.
inline std::string describe(const graph::Reference& ref) {
  std::string text = ref.name + "@" + std::to_string(ref.occ.byte);
  if (ref.qualifier) text += " q=" + *ref.qualifier;
  if (ref.type_ref_ctx) text += " ctx=" + std::string(graph::name_of(*ref.type_ref_ctx));
  return text;
}

/// "Role name" for every reference in list order (positions left out).
inline std::vector<std::string> roles_and_names(const graph::FileFacts& facts) {
  std::vector<std::string> out;
  for (const graph::Reference& ref : facts.references)
    out.push_back(std::string(graph::name_of(ref.role)) + " " + ref.name);
  return out;
}

/// The names of the references of one role, in list order.
inline std::vector<std::string> names_of(const graph::FileFacts& facts, graph::RefRole role) {
  std::vector<std::string> out;
  for (const graph::Reference& ref : facts.references)
    if (ref.role == role) out.push_back(ref.name);
  return out;
}

/// The references of one role, described, in list order.
inline std::vector<std::string> refs_of(const graph::FileFacts& facts, graph::RefRole role) {
  std::vector<std::string> out;
  for (const graph::Reference& ref : facts.references)
    if (ref.role == role) out.push_back(describe(ref));
  return out;
}

/// "Kind name@intro scope=N" plus " type=T" when set.
inline std::string describe(const graph::Binding& binding) {
  std::string text = std::string(graph::name_of(binding.kind)) + " " + binding.name + "@" +
                     std::to_string(binding.intro) + " scope=" + std::to_string(binding.scope);
  if (binding.type_name) text += " type=" + *binding.type_name;
  return text;
}

/// The local and parameter bindings, described (definitions and imports left out).
inline std::vector<std::string> local_bindings(const graph::FileFacts& facts) {
  std::vector<std::string> out;
  for (const graph::Binding& binding : facts.bindings)
    if (binding.kind == graph::BindingKind::Local || binding.kind == graph::BindingKind::Param)
      out.push_back(describe(binding));
  return out;
}

/// "Kind start..end parent=P" (parent "-" when none) for every scope.
inline std::vector<std::string> scopes_of(const graph::FileFacts& facts) {
  std::vector<std::string> out;
  for (const graph::Scope& scope : facts.scopes)
    out.push_back(std::string(graph::name_of(scope.kind)) + " " + std::to_string(scope.span.start) + ".." +
                  std::to_string(scope.span.end) + " parent=" + (scope.parent ? std::to_string(*scope.parent) : "-"));
  return out;
}

}  // namespace vornik::extract::go_testing
