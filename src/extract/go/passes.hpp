// The passes of the Go front end, shared between its files: node kinds and fields (syntax.cpp),
// namespaces and top-level symbols (declarations.cpp), type expressions (types.cpp), and the one
// walk that feeds the reference, scope and binding passes (walk.cpp). go.cpp hands them to the
// frame's order of passes.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/frame/kinds.hpp"
#include "extract/frame/queries.hpp"
#include "extract/support.hpp"
#include "graph/types.hpp"

namespace vornik::extract::go {

/// The node kinds the passes look at; every other kind is Other.
enum class Kind : std::uint8_t {
  Other,
  Identifier, FieldIdentifier, TypeIdentifier, PackageIdentifier,
  PackageClause, ImportSpec,
  VarDeclaration, VarSpecList, VarSpec, ConstDeclaration, ConstSpec,
  TypeDeclaration, TypeSpec, TypeAlias, StructType, InterfaceType,
  FunctionDeclaration, MethodDeclaration, FuncLiteral,
  ParameterList, ParameterDeclaration, VariadicParameterDeclaration, FieldDeclaration,
  QualifiedType, GenericType, PointerType, MapType, SliceType, ArrayType, ChannelType,
  CallExpression, SelectorExpression, ExpressionList, CompositeLiteral,
  AssignmentStatement, ShortVarDeclaration, RangeClause, Block, StringLiteral,
};

/// Node kinds and field ids of tree_sitter_go(), looked up once per process.
struct Syntax {
  explicit Syntax(const TSLanguage* language);

  Kind kind(TSNode node) const noexcept { return kinds.kind(node); }

  frame::KindTable<Kind> kinds;
  TSFieldId body, element, field, function, key, left, name, operand, parameters, path, receiver, result, right, type,
      type_arguments, value;
};

const Syntax& syntax();

using Input = frame::Input<Syntax>;
using frame::field_child;

/// Reusable working memory of the Go passes: cursors for looking at direct children and the
/// stack of the type walks, so that looking around a node allocates nothing.
struct Scratch {
  explicit Scratch(TSNode root) : outer(root), inner(root), types(root) {}
  ts::Cursor outer;  // a loop over direct children
  ts::Cursor inner;  // a loop nested in an `outer` loop
  ts::Cursor types;  // the type walks' own
  std::vector<std::pair<TSNode, graph::TypeRefContext>> stack;
};

/// Calls `fn(child)` for each direct child of `node`, named and anonymous, in order; `cursor`
/// is reset to `node` (so `fn` must not use it).
template <class Fn>
void each_child(ts::Cursor& cursor, TSNode node, Fn&& fn) {
  cursor.reset(node);
  if (!cursor.to_first_child()) return;
  do {
    fn(cursor.node());
  } while (cursor.to_next_sibling());
}

/// As each_child, for the named children only.
template <class Fn>
void each_named_child(ts::Cursor& cursor, TSNode node, Fn&& fn) {
  each_child(cursor, node, [&](TSNode child) {
    if (ts_node_is_named(child)) fn(child);
  });
}

/// The call query; the walk finds the same callees in the same order, the query is compiled so
/// that a text or grammar that does not fit it fails as the query would.
inline constexpr std::string_view kCallQuery =
    "\n(call_expression\n  function: [\n    (identifier) @callee\n"
    "    (selector_expression operand: (_) @qualifier field: (field_identifier) @callee)\n  ]\n)\n";
static_assert(kCallQuery.size() == 147);
inline constexpr frame::QueryCheck kQueries[] = {{kCallQuery, frame::QueryUse::Calls}};

// --- namespaces and symbols ----------------------------------------------------------------

/// The directories of the path ("src/" dropped once at the start), else the name in the first
/// package clause, else the path without ".go"; empty when that is empty too.
std::vector<std::string> namespaces(const Input& in);

/// The symbols of the root's direct children: vars, consts, types, functions and methods
/// (nothing inside a body becomes a symbol).
[[nodiscard]] Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                                std::vector<graph::Symbol>& symbols);

// --- type expressions ------------------------------------------------------------------------

/// The one type name of a type expression, through pointers, qualified names and generic
/// instantiations; none for slices, maps, channels, function, struct and interface types.
std::optional<std::string> go_type_leaf_name(TSNode node, const Input& in, Scratch& scratch);

/// A reference found by the walk, kept small until the walk's lists are joined in pass order; its
/// texts are views of the source (or of a constant).
struct FoundRef {
  std::string_view name;
  std::string_view qualifier;
  std::uint64_t byte = 0;
  std::uint32_t line = 0;  // 1-based
  std::uint32_t col = 0;   // in bytes
  graph::RefRole role = graph::RefRole::Call;
  graph::TypeRefContext context = graph::TypeRefContext::Other;  // TypeRef only
  bool has_qualifier = false;
};

/// A reference of `role` named `name` at `node`; nothing when the name is empty.
void push_found(std::vector<FoundRef>& refs, std::string_view name, TSNode node, graph::RefRole role);

/// Appends a TypeRef for every type name inside the type expression `node`; names under type
/// arguments take the context GenericArg, all others `context`.
void type_leaf(TSNode node, const Input& in, graph::TypeRefContext context, Scratch& scratch,
               std::vector<FoundRef>& refs);

// --- the walk ----------------------------------------------------------------------------------

/// The call, import, type, read and write references, the scopes and the local and parameter
/// bindings, in one walk. frame::too_much_qualifier_text when the calls' qualifiers outgrow the
/// per-file limit.
[[nodiscard]] Result<frame::WalkResult> walk_file(const Input& in, std::string_view module_id_text);

}  // namespace vornik::extract::go
