// The passes of the Python front end, shared between its files: namespaces, symbols and entry
// points (declarations.cpp), and the one walk that feeds the reference, scope and binding passes
// (walk.cpp). python.cpp runs them in their fixed order.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "extract/binding.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/frame/kinds.hpp"
#include "extract/frame/queries.hpp"
#include "extract/support.hpp"
#include "graph/types.hpp"

namespace vornik::extract::python {

/// The node kinds the passes look at; every other kind is Other.
enum class Kind : std::uint8_t {
  Other,
  Identifier, String, StringContent, Call, Attribute, Assignment, ExpressionStatement,
  ClassDefinition, FunctionDefinition, DecoratedDefinition, Decorator,
  Parameters, DefaultParameter, TypedDefaultParameter, TypedParameter, ListSplatPattern, DictionarySplatPattern,
  Type, UnionType, GenericType, MemberType, TypeParameter,
  DottedName, AliasedImport, ImportStatement, ImportFromStatement,
  Block, IfStatement, ElifClause, ElseClause, ForStatement, WhileStatement, WithStatement, TryStatement,
  ExceptClause, ExceptGroupClause, FinallyClause, ComparisonOperator, EqualEqual,
};

/// Node kinds and field ids of tree_sitter_python(), looked up once per process.
struct Syntax {
  explicit Syntax(const TSLanguage* language);

  Kind kind(TSNode node) const noexcept { return kinds.kind(node); }

  frame::KindTable<Kind> kinds;
  TSFieldId alias, arguments, attribute, body, condition, function, left, module_name, name, object, parameters,
      return_type, superclasses, type;
};

const Syntax& syntax();

/// The call query: one "callee" per call through a name or an attribute.
inline constexpr std::string_view kCallQuery =
    "\n(call\n  function: [\n    (identifier) @callee\n    (attribute attribute: (identifier) @callee)\n  ]\n)\n";
/// The receiver query of both call markers.
inline constexpr std::string_view kReceiverQuery =
    "\n(call\n  function: (attribute object: (identifier) @receiver attribute: (identifier) @callee))\n";
static_assert(kCallQuery.size() == 100 && kReceiverQuery.size() == 95);

/// The call collector, then the receiver marker; the self marker runs the receiver query again
/// and needs no capture the receiver marker has not already required.
inline constexpr frame::QueryCheck kQueries[] = {{kCallQuery, frame::QueryUse::Calls},
                                                 {kReceiverQuery, frame::QueryUse::ReceiverMarker}};

// --- declarations ------------------------------------------------------------------------------

/// The module path of a file: "src/" dropped once at the start, split on '/', empty parts
/// dropped, ".pyi" or ".py" cut from the last part, which goes when it is "__init__".
std::vector<std::string> namespaces(std::string_view path);

/// The symbols of the top-level definitions under the root, entering only statement bodies
/// (blocks, conditionals, loops, with and try), never classes, functions or expressions.
void collect_declarations(const frame::Input<Syntax>& in, std::span<const std::string> namespaces,
                          std::vector<graph::Symbol>& symbols);

/// One Method symbol per method of each class among the root's direct children.
void collect_class_members(const frame::Input<Syntax>& in, std::span<const std::string> namespaces,
                           std::vector<graph::Symbol>& symbols);

/// Whether a module-level `if __name__ == "__main__":` (either operand order) stands at the root.
bool has_main_guard(const frame::Input<Syntax>& in);

// --- references, scopes and bindings --------------------------------------------------------------

/// Every reference pass, the scopes and the local bindings, in one walk; the SQL of bound calls
/// comes last, after the writes. `module_id_text` is the display text of the Module symbol's
/// identifier; `rules` bind SQL handed to calls.
[[nodiscard]] Result<frame::WalkResult> walk_file(const frame::Input<Syntax>& in, std::string_view module_id_text,
                                           const BindingRules& rules);

}  // namespace vornik::extract::python
