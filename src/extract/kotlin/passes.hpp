// The passes of the Kotlin front end, shared between its files: namespaces and declarations
// (declarations.cpp) and the one walk that feeds the reference, scope and binding passes
// (walk.cpp). kotlin.cpp runs them in their fixed order.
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

namespace vornik::extract::kotlin {

/// The node kinds the Kotlin passes look at; every other kind is Other.
enum class Kind : std::uint8_t {
  Other,
  // declarations
  PackageHeader, Import, ClassDeclaration, ObjectDeclaration, CompanionObject, FunctionDeclaration,
  SecondaryConstructor, PropertyDeclaration, TypeAlias, EnumEntry, ClassBody, EnumClassBody, Modifiers,
  VisibilityModifier, Var,
  // names and types
  Identifier, QualifiedIdentifier, UserType, NullableType, FunctionType, ParenthesizedType, TypeArguments,
  DelegationSpecifiers, DelegationSpecifier,
  // parameters and variables
  FunctionValueParameters, Parameter, ClassParameter, VariableDeclaration, MultiVariableDeclaration,
  LambdaParameters, ForStatement,
  // expressions and bodies
  CallExpression, NavigationExpression, ThisExpression, Assignment, Block, LambdaLiteral, AnonymousFunction,
  FunctionBody,
};

/// Node kinds and field ids of tree_sitter_kotlin(), looked up once per process.
struct Syntax {
  explicit Syntax(const TSLanguage* language);

  Kind kind(TSNode node) const noexcept { return kinds.kind(node); }

  frame::KindTable<Kind> kinds;
  TSFieldId left, name, type;
};

const Syntax& syntax();

using Input = frame::Input<Syntax>;

/// Calls of a plain name and of a member, whose receiver becomes the qualifier.
inline constexpr std::string_view kCallQuery =
    "\n[\n  (call_expression (identifier) @callee)\n  (call_expression (navigation_expression (_) @qualifier "
    "(identifier) @callee))\n]\n";
/// Calls on `this`.
inline constexpr std::string_view kSelfQuery =
    "\n(call_expression (navigation_expression (this_expression) (identifier) @callee))\n";
static_assert(kCallQuery.size() == 126 && kSelfQuery.size() == 82);

// --- declarations ------------------------------------------------------------------------------

/// The package header's parts; without a header naming something, the path's.
std::vector<std::string> namespaces(const Input& in);

/// Every declaration of the root and of type bodies, each type right before its body's symbols.
/// MalformedFacts when the identifiers would hold more than frame::kMaxDescriptorsPerFile
/// descriptors (types nested absurdly deep).
[[nodiscard]] Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                                std::vector<graph::Symbol>& symbols);

// --- references, scopes and bindings --------------------------------------------------------------

using WalkResult = frame::WalkResult;

/// Calls (with the self marker applied), inheritance, imports, type references, reads, writes,
/// scopes and local bindings, in one walk. `module_id_text` is the display text of the Module
/// symbol's identifier. MalformedFacts when the qualifiers would hold more than
/// frame::kMaxQualifierBytesPerFile bytes (member calls chained absurdly long).
[[nodiscard]] Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text);

}  // namespace vornik::extract::kotlin
