// The passes of the Dart front end, shared between its files: the grammar's kinds and fields
// (syntax.cpp), namespaces and declarations (declarations.cpp) and the one walk that feeds the
// reference, scope and binding passes (walk.cpp with references.cpp and scopes.cpp). dart.cpp
// runs them in their fixed order.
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

namespace vornik::extract::dart {

/// The node kinds the Dart passes look at; every other kind is Other. This, On, Show and Hide
/// are anonymous keyword tokens.
enum class Kind : std::uint8_t {
  Other,
  // declarations
  ClassDeclaration, MixinDeclaration, ExtensionDeclaration, ExtensionTypeDeclaration, EnumDeclaration, EnumConstant,
  FunctionDeclaration, TypeAlias, TopLevelVariableDeclaration, InitializedIdentifierList, InitializedIdentifier,
  ClassMember, Declaration, ConstructorSignature, MethodDeclaration, FunctionSignature, GetterSignature,
  SetterSignature, ClassBody, On,
  // names, types and parameters
  Identifier, TypeIdentifier, Type, VoidType, TypedIdentifier, FormalParameter, FormalParameterList,
  // imports
  ImportOrExport, LibraryImport, ImportSpecification, Combinator, StringLiteral, Show, Hide,
  // expressions and statements
  CallExpression, MemberExpression, NullAwareMemberExpression, CascadeMemberExpression,
  CascadeNullAwareMemberExpression, This, AssignmentExpression, AssignableExpression, Block,
  LocalVariableDeclaration, InitializedVariableDefinition,
};

/// Node kinds and field ids of tree_sitter_dart(), looked up once per process.
struct Syntax {
  explicit Syntax(const TSLanguage* language);

  Kind kind(TSNode node) const noexcept { return kinds.kind(node); }

  frame::KindTable<Kind> kinds;
  TSFieldId body, function, interfaces, left, name, object, parameters, property, return_type, signature, superclass,
      uri;
};

const Syntax& syntax();

/// Calls of a plain name, of a member (the object's text is the qualifier) and of a member of
/// `this` (an anonymous token, which `(_)` does not match).
inline constexpr std::string_view kCallQuery =
    "\n[\n  (call_expression function: (identifier) @callee)\n  (call_expression function: (member_expression "
    "object: (_) @qualifier property: (identifier) @callee))\n  (call_expression function: (member_expression "
    "object: \"this\" property: (identifier) @callee))\n]\n";
/// Member calls on `this`.
inline constexpr std::string_view kSelfQuery =
    "\n(call_expression function: (member_expression object: \"this\" property: (identifier) @callee))\n";
static_assert(kCallQuery.size() == 256 && kSelfQuery.size() == 95);

using Input = frame::Input<Syntax>;
using WalkResult = frame::WalkResult;

// --- declarations ------------------------------------------------------------------------------

/// The path's parts with ".dart" cut and then one leading "lib/" or "src/"; other folders stay.
std::vector<std::string> namespaces(const Input& in);

/// The symbols of the top level and of class, mixin, extension and enum bodies, each type right
/// before its members. MalformedFacts when the symbols would hold more than the frame's per-file
/// limits (one declaration naming very many variables copies its signature to each).
[[nodiscard]] Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                                std::vector<graph::Symbol>& symbols);

// --- references, scopes and bindings --------------------------------------------------------------

/// Calls (the self marks applied), inheritance, imports, type references, reads, writes,
/// scopes, and parameter and local bindings, in one walk. `module_id_text` is the display text
/// of the Module symbol's identifier, the source module of every import. MalformedFacts when the
/// qualifiers would hold more than frame::kMaxQualifierBytesPerFile bytes.
[[nodiscard]] Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text);

}  // namespace vornik::extract::dart
