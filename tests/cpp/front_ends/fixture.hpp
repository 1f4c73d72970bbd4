// Running sources of any language through the extraction driver (so validation checks every
// result) and naming what comes out in short rows, for the front-end tests of every language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "extract/binding.hpp"
#include "extract/dispatch.hpp"
#include "graph/types.hpp"
#include "core/lang.hpp"

namespace vornik::extract::front_end_testing {

using graph::FileFacts;
using graph::RefRole;
using Rows = std::vector<std::string>;

/// The driver's validated facts; a failure is reported and gives empty facts.
inline FileFacts extract(Language lang, std::string_view source, std::string_view path,
                         const BindingRules& rules = {}) {
  Result<FileFacts> facts = extract_file_with_bindings(lang, source, path, rules);
  if (!facts) {
    ADD_FAILURE() << facts.error().text();
    return {};
  }
  return std::move(*facts);
}

/// Expects every prefix of `source`, the empty one and the whole file included, to give facts that
/// pass validation: error recovery can leave zero-width names at the very end.
inline void expect_every_prefix_valid(Language lang, std::string_view source, std::string_view path) {
  for (std::size_t length = 0; length <= source.size(); ++length) {
    Result<FileFacts> facts = extract_file_with_bindings(lang, source.substr(0, length), path, {});
    ASSERT_TRUE(facts) << length << ": " << facts.error().text();
  }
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
inline Rows refs_of(const FileFacts& facts, RefRole role) {
  Rows rows;
  for (const graph::Reference& ref : facts.references)
    if (ref.role == role) rows.push_back(describe(ref));
  return rows;
}

/// Every reference as "Role name@byte ...", in list order.
inline Rows all_refs(const FileFacts& facts) {
  Rows rows;
  for (const graph::Reference& ref : facts.references)
    rows.push_back(std::string(graph::name_of(ref.role)) + " " + describe(ref));
  return rows;
}

/// The names of the references of one role, in list order.
inline Rows names_of(const FileFacts& facts, RefRole role) {
  Rows rows;
  for (const graph::Reference& ref : facts.references)
    if (ref.role == role) rows.push_back(ref.name);
  return rows;
}

/// "name Context" of every type reference, in list order.
inline Rows type_ref_rows(const FileFacts& facts) {
  Rows rows;
  for (const graph::Reference& ref : facts.references)
    if (ref.role == RefRole::TypeRef) rows.push_back(ref.name + " " + std::string(graph::name_of(*ref.type_ref_ctx)));
  return rows;
}

/// "Role name" of every reference, in list order.
inline Rows roles_and_names(const FileFacts& facts) {
  Rows rows;
  for (const graph::Reference& ref : facts.references)
    rows.push_back(std::string(graph::name_of(ref.role)) + " " + ref.name);
  return rows;
}

/// "Kind name Visibility" per symbol, the Module symbol included.
inline Rows symbol_rows(const FileFacts& facts) {
  Rows rows;
  for (const graph::Symbol& symbol : facts.symbols)
    rows.push_back(std::string(graph::name_of(symbol.kind)) + " " + symbol.name + " " +
                   std::string(graph::name_of(symbol.visibility)));
  return rows;
}

/// "Kind name Visibility <display string>" plus " Main" / " Route=<text>" per entry point.
inline Rows symbol_id_rows(const FileFacts& facts) {
  Rows rows;
  for (const graph::Symbol& symbol : facts.symbols) {
    std::string row = std::string(graph::name_of(symbol.kind)) + " " + symbol.name + " " +
                      std::string(graph::name_of(symbol.visibility)) + " " + symbol.id.to_scip_string();
    for (const graph::EntryPoint& entry : symbol.entry_points)
      row += entry.kind == graph::EntryPoint::Kind::Main ? " Main" : " Route=" + entry.route;
    rows.push_back(std::move(row));
  }
  return rows;
}

/// "index Kind [start,end) parent" per scope ("-" for no parent).
inline Rows scope_rows(const FileFacts& facts) {
  Rows rows;
  for (std::size_t i = 0; i < facts.scopes.size(); ++i) {
    const graph::Scope& scope = facts.scopes[i];
    rows.push_back(std::to_string(i) + " " + std::string(graph::name_of(scope.kind)) + " [" +
                   std::to_string(scope.span.start) + "," + std::to_string(scope.span.end) + ") " +
                   (scope.parent ? std::to_string(*scope.parent) : "-"));
  }
  return rows;
}

/// "Kind name@intro s<scope>" plus " :<type>" for the bindings of one kind, in list order.
inline Rows binding_rows(const FileFacts& facts, graph::BindingKind kind) {
  Rows rows;
  for (const graph::Binding& binding : facts.bindings) {
    if (binding.kind != kind) continue;
    std::string row = std::string(graph::name_of(binding.kind)) + " " + binding.name + "@" +
                      std::to_string(binding.intro) + " s" + std::to_string(binding.scope);
    if (binding.type_name) row += " :" + *binding.type_name;
    rows.push_back(std::move(row));
  }
  return rows;
}

/// The byte offset of the `nth` (0-based) occurrence of `needle` in `source` (it must be there).
inline std::uint64_t offset_of(std::string_view source, std::string_view needle, int nth = 0) {
  std::size_t found = source.find(needle);
  for (int i = 0; i < nth && found != std::string_view::npos; ++i) found = source.find(needle, found + 1);
  EXPECT_NE(found, std::string_view::npos) << needle;
  return found;
}

/// `piece` repeated `times` times.
inline std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace vornik::extract::front_end_testing
