// The passes of the Lua/Luau front end, shared between its files: namespaces and the top-level
// declarations (declarations.cpp), and the one walk that feeds the call, require, read,
// write, scope and binding passes (walk.cpp). lua.cpp runs them in their fixed order.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "extract/frame/budgets.hpp"
#include "extract/frame/facts.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/frame/kinds.hpp"
#include "extract/frame/namespaces.hpp"
#include "extract/frame/queries.hpp"
#include "extract/frame/source_text.hpp"
#include "extract/frame/walk.hpp"
#include "extract/support.hpp"
#include "graph/types.hpp"

namespace vornik::extract::lua {

/// The node kinds the passes look at; every other kind is Other. Both grammars share the names;
/// `type_definition`, `parameter` and `generic_type` exist only in Luau's, the Lua 5.5 `global`
/// statements (`implicit_variable_declaration`, the "global" token) only in Lua's.
enum class Kind : std::uint8_t {
  Other,
  Identifier, FunctionDeclaration, FunctionDefinition, TypeDefinition, GenericType, AssignmentStatement,
  VariableDeclaration, ImplicitVariableDeclaration, VariableList, ExpressionList, TableConstructor, Field,
  FunctionCall, Arguments, DotIndexExpression, MethodIndexExpression, Parameters, Parameter, String, StringContent,
  Block, Comma, GlobalWord,
};

/// Node kinds and field ids of one of the two grammars.
struct Syntax {
  explicit Syntax(const TSLanguage* language);

  Kind kind(TSNode node) const noexcept { return kinds.kind(node); }

  frame::KindTable<Kind> kinds;
  TSFieldId arguments, body, field, global_declaration, method, name, parameters, table, value;
};

/// Lua 5.5 made `global` a keyword that starts a declaration, and a plain name everywhere else.
/// Where it is a variable (`global.x = 1`, `f(global)`) or a table key, the grammar gives it an
/// anonymous "global" token rather than an identifier; the passes read that token as the name.
/// `parent` is the kind of the token's parent.
inline bool is_global_name(Kind parent) {
  return parent != Kind::VariableDeclaration && parent != Kind::FunctionDeclaration &&
         parent != Kind::ImplicitVariableDeclaration;
}

/// Calls `fn(identifier)` for each name a variable_list assigns, in order: the identifiers under
/// its `name` field (a variable named `global` included). A Luau annotation (`local x: Foo`) puts
/// the type's identifier in the list too.
template <class Fn>
void for_each_target(const Syntax& syntax, TSNode variable_list, Fn&& fn) {
  for_each_child(variable_list, [&](TSNode child, TSFieldId field) {
    const Kind kind = syntax.kind(child);
    if (field == syntax.name && (kind == Kind::Identifier || kind == Kind::GlobalWord)) fn(child);
  });
}

/// The call query: plain calls, and calls through `table.name` or `table:name` on a plain table.
inline constexpr std::string_view kCallQuery =
    "\n[\n  (function_call name: (identifier) @callee)\n  (function_call name: (dot_index_expression table: "
    "(identifier) @qualifier field: (identifier) @callee))\n  (function_call name: (method_index_expression table: "
    "(identifier) @qualifier method: (identifier) @callee))\n]\n";
static_assert(kCallQuery.size() == 266);

using Input = frame::Input<Syntax>;
using WalkResult = frame::WalkResult;

// --- declarations ------------------------------------------------------------------------------

/// The namespaces of a path: ".luau" or ".lua" cut, then "luau/", "lua/" or "src/", then split.
std::vector<std::string> namespaces(const Input& in);

/// The symbols of the root's direct children: functions, Luau type aliases and the targets of
/// assignments, with the named fields of tables assigned at the top. MalformedFacts when the
/// symbols would repeat more text than the per-file limits allow.
[[nodiscard]] Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                                std::vector<graph::Symbol>& symbols);

// --- references, scopes and bindings --------------------------------------------------------------

/// The call pass (without `require`), the require imports, reads, writes, scopes and the
/// parameter and local bindings, in one walk (Lua has no inheritance or type references).
/// `module_id_text` is the display text of the Module symbol's identifier.
[[nodiscard]] Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text);

}  // namespace vornik::extract::lua
