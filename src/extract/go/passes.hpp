// The passes of the Go front end, shared between its files: node kinds and fields (syntax.cpp),
// namespaces and top-level symbols (symbols.cpp), type expressions (types.cpp), and the one
// walk that feeds the reference, scope and binding passes (walk.cpp). The driver (go.cpp)
// runs them in their fixed order.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "extract/frame/kinds.hpp"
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

/// Node kinds by grammar symbol and the field ids of the Go grammar, looked up once per file so
/// the walks compare small integers instead of kind names.
class Syntax {
 public:
  explicit Syntax(const TSLanguage* language);

  Kind kind(TSNode node) const noexcept {
    const TSSymbol symbol = ts_node_symbol(node);
    return symbol < kinds_.size() ? kinds_[symbol] : Kind::Other;
  }
  const TSLanguage* language() const noexcept { return language_; }

  TSFieldId body = 0, element = 0, field = 0, function = 0, key = 0, left = 0, name = 0, operand = 0,
            parameters = 0, path = 0, receiver = 0, result = 0, right = 0, type = 0, type_arguments = 0,
            value = 0;

 private:
  const TSLanguage* language_;
  std::vector<Kind> kinds_;
};

/// The tables of the Go grammar, built once per process (they depend on nothing but the grammar).
const Syntax& syntax();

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

// --- namespaces and symbols ----------------------------------------------------------------

/// The name in the file's first package clause; none without a clause, an identifier or text.
std::optional<std::string> package_name(TSNode root, const Syntax& grammar, std::string_view source);

/// The directories of the path ("src/" dropped once at the start), else the package name, else
/// the path without ".go"; empty when that is empty too.
std::vector<std::string> namespaces(std::string_view path, const std::optional<std::string>& package);

/// Public when the name begins with an uppercase letter (the Unicode property), else Internal.
graph::Visibility go_visibility(std::string_view name);

/// A method named exactly "ServeHTTP" serves HTTP: one HttpRoute entry point of that name.
std::vector<graph::EntryPoint> entry_points_for_go(std::string_view name);

/// The symbols of one direct child of the root: vars, consts, types, functions and methods
/// (nothing inside a body becomes a symbol). The driver feeds the children in order.
void collect_symbols(TSNode child, const Syntax& grammar, const ExtractContext& ctx,
                     std::span<const std::string> namespaces, bool is_main_package, Scratch& scratch,
                     std::vector<graph::Symbol>& symbols);

// --- type expressions ------------------------------------------------------------------------

/// The one type name of a type expression, through pointers, qualified names and generic
/// instantiations; none for slices, maps, channels, function, struct and interface types.
std::optional<std::string> go_type_leaf_name(TSNode node, const Syntax& grammar, std::string_view source,
                                             Scratch& scratch);

/// A reference found by a pass, kept small until the driver builds the list in pass order;
/// its texts are views of the source (or of a constant).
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
void type_leaf(TSNode node, const Syntax& grammar, std::string_view source, graph::TypeRefContext context,
               Scratch& scratch, std::vector<FoundRef>& refs);

// --- the walk ----------------------------------------------------------------------------------

/// The call query; the walk finds the same callees in the same order, the query is compiled so
/// that a text or grammar that does not fit it fails as the query would.
inline constexpr std::string_view kCallQuery =
    "\n(call_expression\n  function: [\n    (identifier) @callee\n"
    "    (selector_expression operand: (_) @qualifier field: (field_identifier) @callee)\n  ]\n)\n";
static_assert(kCallQuery.size() == 147);

/// Compiles the call query for the Go grammar and checks its callee capture.
[[nodiscard]] Result<void> check_call_query();

/// What the walk gathers, each pass in its own list.
struct WalkResult {
  std::vector<FoundRef> calls, imports, types, reads, writes;
  std::vector<graph::Scope> scopes;  // the Module scope first
  std::vector<graph::Binding> bindings;  // local and parameter bindings, placed in their scopes
};

/// Called with each direct child of the root, in order, before the walk goes below it.
using TopLevelVisitor = std::function<void(TSNode child, Scratch& scratch)>;

/// One pre-order walk over the whole tree feeding the call, import, type, read and write passes,
/// the scope pass and the local binding pass; each keeps the order its own walk would give. The
/// root's children are also handed to `top_level`, which saves a second pass over them.
WalkResult walk_file(TSNode root, const Syntax& grammar, std::string_view source,
                     const TopLevelVisitor& top_level);

}  // namespace vornik::extract::go
