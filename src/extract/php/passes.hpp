// The passes of the PHP front end, shared between its files: namespaces and declarations
// (declarations.cpp), and the one walk that feeds the call, inheritance, import, type,
// read, write, scope and binding passes (walk.cpp). php.cpp runs them in their fixed order.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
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

namespace vornik::extract::php {

/// The node kinds the PHP passes look at; every other kind is Other.
enum class Kind : std::uint8_t {
  Other,
  // declarations
  NamespaceDefinition, FunctionDefinition, ClassDeclaration, TraitDeclaration, InterfaceDeclaration,
  EnumDeclaration, MethodDeclaration, ConstDeclaration, ConstElement, PropertyDeclaration, PropertyElement,
  VisibilityModifier, BaseClause, ClassInterfaceClause, NamespaceUseClause,
  // names and types
  Name, QualifiedName, RelativeName, NamedType, OptionalType, UnionType, IntersectionType,
  // functions, parameters and variables
  AnonymousFunction, ArrowFunction, SimpleParameter, VariadicParameter, PropertyPromotionParameter, ByRef,
  VariableName, ForeachStatement, AssignmentExpression, CompoundStatement,
  // calls
  FunctionCallExpression, MemberCallExpression,
};

/// Node kinds and field ids of tree_sitter_php(), looked up once per process.
struct Syntax {
  explicit Syntax(const TSLanguage* language);

  Kind kind(TSNode node) const noexcept { return kinds.kind(node); }

  frame::KindTable<Kind> kinds;
  TSFieldId body, function, left, name, object, parameters, return_type, type;
};

const Syntax& syntax();

using Input = frame::Input<Syntax>;

/// Plain function calls and member calls.
inline constexpr std::string_view kCallQuery =
    "\n[\n  (function_call_expression\n    function: (name) @callee)\n  (member_call_expression\n    name: (name) "
    "@callee)\n]\n";
/// Member calls on a plain variable, whose name becomes the qualifier.
inline constexpr std::string_view kReceiverQuery =
    "\n(member_call_expression object: (variable_name (name) @receiver) name: (name) @callee)\n";
/// Member calls on a variable, flagged when it is `$this`.
inline constexpr std::string_view kSelfQuery =
    "\n(member_call_expression object: (variable_name) @receiver name: (name) @callee)\n";
inline constexpr std::string_view kSelfReceiver = "$this";
static_assert(kCallQuery.size() == 115 && kReceiverQuery.size() == 88 && kSelfQuery.size() == 81);

/// The name imports, inheritance and parameter types record: the text before its first '<',
/// after its last '\', trimmed of white space.
std::string_view simple_name(std::string_view text);

// --- declarations ------------------------------------------------------------------------------

/// The parts of the first named namespace definition among the root's children; without one,
/// the path's (".php" cut, then "src/" at the start).
std::vector<std::string> namespaces(const Input& in);

/// Functions and types of the root's list and of namespace bodies, each type followed by its
/// methods, constants and properties. frame::too_many_descriptors when the identifiers would
/// grow past the per-file limit.
[[nodiscard]] Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                                std::vector<graph::Symbol>& symbols);

// --- references, scopes and bindings --------------------------------------------------------------

using WalkResult = frame::WalkResult;

/// Calls with their receivers (what the call, receiver and self queries match), inheritance,
/// imports, type references, reads, writes, scopes and local bindings, in one walk.
[[nodiscard]] Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text);

}  // namespace vornik::extract::php
