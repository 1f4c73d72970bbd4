// The passes of the Solidity front end, shared between its files: declarations
// (declarations.cpp) and the one walk that feeds the reference, scope and binding passes
// (walk.cpp). solidity.cpp runs them in their fixed order.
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

namespace vornik::extract::solidity {

/// The node kinds the Solidity passes look at; every other kind is Other.
enum class Kind : std::uint8_t {
  Other,
  // declarations
  ContractDeclaration, LibraryDeclaration, InterfaceDeclaration, StructDeclaration, StructMember, EnumDeclaration,
  EnumValue, EventDefinition, ErrorDeclaration, UserDefinedTypeDefinition, ConstantVariableDeclaration,
  StateVariableDeclaration, FunctionDefinition, ModifierDefinition, ConstructorDefinition,
  FallbackReceiveDefinition, Visibility, Immutable, ImportDirective, InheritanceSpecifier, StructFieldAssignment,
  // names and types
  Identifier, TypeName, UserDefinedType, Parameter, ReturnTypeDefinition, VariableDeclaration,
  VariableDeclarationTuple,
  // expressions and statements
  Expression, CallExpression, MemberExpression, AssignmentExpression, AugmentedAssignmentExpression,
  BlockStatement,
};

/// Node kinds and field ids of tree_sitter_solidity(), looked up once per process.
struct Syntax {
  explicit Syntax(const TSLanguage* language);

  Kind kind(TSNode node) const noexcept { return kinds.kind(node); }

  frame::KindTable<Kind> kinds;
  TSFieldId ancestor, body, function, import_name, key_identifier, left, name, property, type, value_identifier,
      visibility;
};

const Syntax& syntax();

using Input = frame::Input<Syntax>;

/// Calls of a plain name and of a member; an identifier used as an expression is wrapped in one.
inline constexpr std::string_view kCallQuery =
    "\n[\n  (call_expression (expression (identifier) @callee))\n  (call_expression (expression (member_expression "
    "property: (identifier) @callee)))\n]\n";
static_assert(kCallQuery.size() == 143);

/// The path's parts with ".sol" cut; every folder stays.
std::vector<std::string> namespaces(const Input& in);

/// The declarations of the source file and of contract, library and interface bodies.
/// MalformedFacts when the identifiers would hold more than frame::kMaxDescriptorsPerFile
/// descriptors (a path of absurdly many folders).
[[nodiscard]] Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                                std::vector<graph::Symbol>& symbols);

using WalkResult = frame::WalkResult;

/// Calls, inheritance, imports, type references, reads, writes, scopes and local and parameter
/// bindings, in one walk.
[[nodiscard]] Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text);

}  // namespace vornik::extract::solidity
