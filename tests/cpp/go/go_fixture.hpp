// The Go tests' helpers: the shared ones, extraction of a Go file, and the Go tests' forms of
// bindings and scopes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "front_ends/fixture.hpp"

namespace vornik::extract::go_testing {

using front_end_testing::describe;
using front_end_testing::names_of;
using front_end_testing::offset_of;
using front_end_testing::refs_of;
using front_end_testing::repeated;
using front_end_testing::roles_and_names;

/// The validated facts of `source` at `path`; fails the test on an error.
inline graph::FileFacts extract(std::string_view source, std::string_view path = "pkg/mod.go") {
  return front_end_testing::extract(Language::Go, source, path);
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
