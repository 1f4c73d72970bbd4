// The passes of the Scala front end, shared between its files: namespaces and definitions
// (declarations.cpp) and the one walk that feeds the reference, scope and binding passes
// (walk.cpp). scala.cpp runs them in their fixed order.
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

namespace vornik::extract::scala {

/// The node kinds the Scala passes look at; every other kind is Other.
enum class Kind : std::uint8_t {
  Other,
  // definitions
  PackageClause, PackageObject, ClassDefinition, TraitDefinition, ObjectDefinition, EnumDefinition,
  EnumCaseDefinitions, SimpleEnumCase, FullEnumCase, FunctionDefinition, TypeDefinition, ValDefinition,
  VarDefinition, ExtensionDefinition, Modifiers, AccessModifier, AccessQualifier,
  // names and types
  Identifier, OperatorIdentifier, TypeIdentifier, GenericType, StableTypeIdentifier, TupleType, FunctionType,
  ExtendsClause,
  // imports
  ImportDeclaration, NamespaceSelectors, NamespaceWildcard, AsRenamedIdentifier, ArrowRenamedIdentifier,
  // parameters, expressions and bodies
  Parameters, Parameter, ClassParameter, CallExpression, GenericFunction, FieldExpression, AssignmentExpression,
  InstanceExpression, TemplateBody, Block,
};

/// Node kinds and field ids of tree_sitter_scala(), looked up once per process.
struct Syntax {
  explicit Syntax(const TSLanguage* language);

  Kind kind(TSNode node) const noexcept { return kinds.kind(node); }

  frame::KindTable<Kind> kinds;
  TSFieldId arguments, body, field, function, left, name, pattern, return_type, type, value;
};

const Syntax& syntax();

using Input = frame::Input<Syntax>;

/// Calls of a name and of a member, plain or with type arguments; a member call's receiver
/// becomes the qualifier.
inline constexpr std::string_view kCallQuery =
    "\n[\n  (call_expression function: (identifier) @callee)\n  (call_expression function: (generic_function "
    "function: (identifier) @callee))\n  (call_expression function: (field_expression value: (_) @qualifier "
    "field: (identifier) @callee))\n  (call_expression function: (generic_function function: (field_expression "
    "value: (_) @qualifier field: (identifier) @callee)))\n]\n";
/// Calls on a plain receiver name; the front end keeps those on `this`.
inline constexpr std::string_view kSelfQuery =
    "\n(call_expression function: (field_expression value: (identifier) @receiver field: (identifier) "
    "@callee))\n";
inline constexpr std::string_view kSelfReceiver = "this";
static_assert(kCallQuery.size() == 363 && kSelfQuery.size() == 106);

/// The simple name of a type node: a generic type's base, a (dotted) type name's last part;
/// none for other kinds.
std::optional<std::string_view> scala_simple_type_name(TSNode node, const Syntax& syntax,
                                                       const frame::SourceText& text);

// --- declarations ------------------------------------------------------------------------------

/// The parts of every package clause at the root; without any, the path's.
std::vector<std::string> namespaces(const Input& in);

/// The definitions of the file, each type right before its members. MalformedFacts when the
/// identifiers would hold more than frame::kMaxDescriptorsPerFile descriptors.
[[nodiscard]] Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                                std::vector<graph::Symbol>& symbols);

// --- references, scopes and bindings --------------------------------------------------------------

using WalkResult = frame::WalkResult;

/// Calls (with the self marker applied), inheritance, imports, type references, reads, writes,
/// scopes and local bindings, in one walk. `module_id_text` is the display text of the Module
/// symbol's identifier. MalformedFacts when the qualifiers would hold more than
/// frame::kMaxQualifierBytesPerFile bytes.
[[nodiscard]] Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text);

}  // namespace vornik::extract::scala
