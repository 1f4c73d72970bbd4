// The passes of the Rust front end, shared between its files: node kinds (syntax.cpp), items,
// symbols and FFI exports (declarations.cpp, ffi.cpp), and the one walk (walk.cpp) that feeds the
// reference passes (refs.cpp, imports.cpp, types.cpp) and the scopes and bindings (scopes.cpp).
// rust.cpp hands them to the frame's order of passes.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "extract/binding.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/frame/kinds.hpp"
#include "extract/frame/queries.hpp"
#include "extract/frame/walk.hpp"
#include "extract/support.hpp"
#include "graph/types.hpp"

namespace vornik::extract::rust {

/// The node kinds the passes look at; every other kind is Other.
enum class Kind : std::uint8_t {
  Other,
  Identifier, FieldIdentifier, TypeIdentifier, ScopedIdentifier, ScopedTypeIdentifier,
  SelfKeyword, Crate,
  CallExpression, FieldExpression, StructExpression, AssignmentExpression, CompoundAssignmentExpr,
  ClosureExpression, ClosureParameters, Block,
  MacroInvocation, MacroDefinition, TokenTree, Comma, StringLiteral, RawStringLiteral,
  FunctionItem, FunctionSignatureItem, StructItem, EnumItem, TraitItem, TypeItem, ConstItem, StaticItem,
  ModItem, ImplItem, FieldDeclaration, OrderedFieldDeclarationList, EnumVariant,
  Parameter, SelfParameter, LetDeclaration, MutPattern, RefPattern,
  GenericType, Lifetime, PrimitiveType,
  UseDeclaration, UseList, ScopedUseList, UseAsClause,
  AttributeItem, Attribute, VisibilityModifier,
};

/// Node kinds and field ids of tree_sitter_rust(), looked up once per process.
struct Syntax {
  explicit Syntax(const TSLanguage* language);

  Kind kind(TSNode node) const noexcept { return kinds.kind(node); }

  frame::KindTable<Kind> kinds;
  TSFieldId alias, argument, arguments, body, bounds, field, function, left, list, macro, name, parameters, path,
      pattern, return_type, trait, type, type_arguments, value;
};

const Syntax& syntax();

using Input = frame::Input<Syntax>;
using frame::field_child;

/// The first direct child (named or anonymous) of `kind`, or none.
inline std::optional<TSNode> find_child(const Syntax& syntax, TSNode node, Kind kind) {
  if (ts_node_child_count(node) == 0) return std::nullopt;  // no cursor for a leaf
  return frame::first_child_of_kind(syntax.kinds, node, kind);
}

/// What a wildcard `(_)` of a query matches: a named node that is not an error node.
inline bool matches_wildcard(TSNode node) { return ts_node_is_named(node) && !ts_node_is_error(node); }

// --- items, symbols and exports ------------------------------------------------------------

/// The module path of a file: ".rs" and a leading "src/" dropped, split on '/', a last "mod"
/// dropped, and a lone "lib" or "main" dropped.
std::vector<std::string> rust_namespaces(std::string_view path);

/// "pub" is Public, "pub(...)" Internal, any other modifier or none Private.
graph::Visibility read_visibility(const Syntax& syntax, TSNode node, std::string_view source);

/// The simple name of an impl's "type" field ("impl" when it has none).
std::string impl_type_name(const Syntax& syntax, TSNode impl, std::string_view source);

/// Calls `fn(child, attributes)` for every direct child of the root but an attribute item, with
/// the attribute items standing directly above it (anything else ends their run).
template <class Fn>
void for_each_root_item(const Input& in, Fn&& fn) {
  std::vector<TSNode> attributes;
  ts::Cursor cursor(in.root);  // no field lookups: at the root they scan all children before
  if (!cursor.to_first_child()) return;
  do {
    const TSNode child = cursor.node();
    if (in.syntax.kind(child) == Kind::AttributeItem) {
      attributes.push_back(child);
      continue;
    }
    fn(child, std::span<const TSNode>(attributes));
    attributes.clear();
  } while (cursor.to_next_sibling());
}

/// The items among the root's children: one symbol per item and member, in source order, with
/// the entry points of functions.
[[nodiscard]] Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                                std::vector<graph::Symbol>& symbols);

/// The FFI exports of the top-level functions among `symbols` marked for export by the
/// attributes above them.
std::vector<graph::FfiExport> ffi_exports(const Input& in, std::span<const graph::Symbol> symbols);

// --- queries ----------------------------------------------------------------------------------

inline constexpr std::string_view kCallQuery =
    "\n(call_expression\n  function: [\n    (identifier) @callee\n    (field_expression field: (field_identifier) "
    "@callee)\n    (scoped_identifier path: (_) @qualifier name: (identifier) @callee)\n  ]\n)\n";
inline constexpr std::string_view kSelfQuery =
    "\n(call_expression\n  function: (field_expression\n    value: (self)\n    field: (field_identifier) "
    "@callee))\n";
inline constexpr std::string_view kReceiverQuery =
    "\n(call_expression\n  function: (field_expression\n    value: (identifier) @receiver\n    field: "
    "(field_identifier) @callee))\n";
inline constexpr std::string_view kTypeQuery =
    "\n(parameter type: (_) @parameter_ty)\n(function_item return_type: (_) @return_ty)\n(field_declaration type: "
    "(_) @field_ty)\n(ordered_field_declaration_list type: (_) @field_ty)\n";
inline constexpr std::string_view kAssociatedCallQuery =
    "\n(call_expression\n  function: (scoped_identifier path: (_) @subject name: (identifier)))\n";
static_assert(kCallQuery.size() == 192 && kSelfQuery.size() == 106 && kReceiverQuery.size() == 122 &&
              kTypeQuery.size() == 174 && kAssociatedCallQuery.size() == 89);
/// The five queries in the order their passes run: the walk finds what they match, and they are
/// compiled so that a text or grammar that does not fit fails as the query would.
inline constexpr frame::QueryCheck kQueries[] = {{kCallQuery, frame::QueryUse::Calls},
                                                 {kSelfQuery, frame::QueryUse::SelfMarker},
                                                 {kReceiverQuery, frame::QueryUse::ReceiverMarker},
                                                 {kTypeQuery, frame::QueryUse::TypeCaptures},
                                                 {kAssociatedCallQuery, frame::QueryUse::AssociatedCalls}};

// --- the walk --------------------------------------------------------------------------------

/// The references in pass order (calls with self flags and receiver qualifiers, inheritance,
/// module declarations, imports, type references, associated calls, reads, field accesses,
/// writes, SQL of the query-binding rules), the scopes and the local and parameter bindings, in
/// one walk. frame::too_much_qualifier_text when the copied qualifier text outgrows the limit.
[[nodiscard]] Result<frame::WalkResult> walk_file(const Input& in, std::string_view module_id_text,
                                                  const BindingRules& rules);

/// The context the type query gives a node captured under `field` of a parent of `parent_kind`,
/// or none when the query does not capture it there.
std::optional<graph::TypeRefContext> captured_type_context(const Syntax& syntax, Kind parent_kind,
                                                           TSFieldId field);

}  // namespace vornik::extract::rust
