// Running C sources through the extraction driver (so validation checks every result) and
// naming what comes out in short rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "extract/binding.hpp"
#include "extract/dispatch.hpp"
#include "graph/types.hpp"
#include "lang.hpp"

namespace vornik::extract::c_testing {

using graph::FileFacts;
using graph::RefRole;

/// The driver's validated facts for `source` at `path`; a failure is reported and gives empty facts.
inline FileFacts extract(std::string_view source, std::string_view path = "lib/unit.c",
                         Language lang = Language::C) {
  Result<FileFacts> facts = extract_file_with_bindings(lang, source, path, BindingRules{});
  if (!facts) {
    ADD_FAILURE() << facts.error().text();
    return {};
  }
  return std::move(*facts);
}

/// "Kind name Visibility" per symbol, the Module symbol included.
inline std::vector<std::string> symbol_rows(const FileFacts& facts) {
  std::vector<std::string> rows;
  for (const graph::Symbol& symbol : facts.symbols) {
    rows.push_back(std::string(graph::name_of(symbol.kind)) + " " + symbol.name + " " +
                   std::string(graph::name_of(symbol.visibility)));
  }
  return rows;
}

/// "name@byte" plus " q=<qualifier>", " self" and " ctx=<context>" when set.
inline std::string describe(const graph::Reference& ref) {
  std::string text = ref.name + "@" + std::to_string(ref.occ.byte);
  if (ref.qualifier) text += " q=" + *ref.qualifier;
  if (ref.self_receiver) text += " self";
  if (ref.type_ref_ctx) text += " ctx=" + std::string(graph::name_of(*ref.type_ref_ctx));
  return text;
}

/// The references of one role, described, in list order.
inline std::vector<std::string> refs_of(const FileFacts& facts, RefRole role) {
  std::vector<std::string> rows;
  for (const graph::Reference& ref : facts.references) {
    if (ref.role == role) rows.push_back(describe(ref));
  }
  return rows;
}

/// "Role name" of every reference, in list order.
inline std::vector<std::string> roles_and_names(const FileFacts& facts) {
  std::vector<std::string> rows;
  for (const graph::Reference& ref : facts.references) {
    rows.push_back(std::string(graph::name_of(ref.role)) + " " + ref.name);
  }
  return rows;
}

/// "index Kind [start,end) parent" per scope ("-" for no parent).
inline std::vector<std::string> scope_rows(const FileFacts& facts) {
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < facts.scopes.size(); ++i) {
    const graph::Scope& scope = facts.scopes[i];
    rows.push_back(std::to_string(i) + " " + std::string(graph::name_of(scope.kind)) + " [" +
                   std::to_string(scope.span.start) + "," + std::to_string(scope.span.end) + ") " +
                   (scope.parent ? std::to_string(*scope.parent) : "-"));
  }
  return rows;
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

/// The byte offset of the `nth` (0-based) occurrence of `needle` in `source`.
inline std::uint64_t offset_of(std::string_view source, std::string_view needle, int nth = 0) {
  std::size_t at = source.find(needle);
  for (int i = 0; i < nth && at != std::string_view::npos; ++i) at = source.find(needle, at + 1);
  EXPECT_NE(at, std::string_view::npos) << needle;
  return at;
}

/// `piece` repeated `times` times.
inline std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace vornik::extract::c_testing
