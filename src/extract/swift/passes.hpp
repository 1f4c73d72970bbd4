// The passes of the Swift front end, shared between its files: namespaces and declarations
// (declarations.cpp) and the one walk that feeds the reference, scope and binding passes
// (walk.cpp). swift.cpp runs them in their fixed order.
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

namespace vornik::extract::swift {

/// The node kinds the Swift passes look at; every other kind is Other.
enum class Kind : std::uint8_t {
  Other,
  // declarations
  ImportDeclaration, ClassDeclaration, ProtocolDeclaration, ProtocolFunctionDeclaration,
  ProtocolPropertyDeclaration, FunctionDeclaration, InitDeclaration, PropertyDeclaration, TypealiasDeclaration,
  EnumEntry, Modifiers, VisibilityModifier, ValueBindingPattern, InheritanceSpecifier, ClassBody, EnumClassBody,
  ProtocolBody,
  // names and types
  SimpleIdentifier, TypeIdentifier, Identifier, UserType, TypeArguments, ArrayType, OptionalType, DictionaryType,
  TypeAnnotation,
  // parameters and patterns
  Parameter, Pattern, LambdaFunctionTypeParameters, LambdaParameter, ForStatement,
  // expressions and statements
  CallExpression, NavigationExpression, NavigationSuffix, SelfExpression, ValueArgumentLabel,
  DirectlyAssignableExpression, Assignment, Statements, LambdaLiteral,
  // operators whose rightmost operand can be a call's function: `x + y.f()` is call(x + y.f, ())
  BinaryExpression, NilCoalescingExpression, RangeExpression, TernaryExpression, PrefixExpression,
  EffectExpression,
};

/// Node kinds and field ids of tree_sitter_swift(), looked up once per process.
struct Syntax {
  explicit Syntax(const TSLanguage* language);

  Kind kind(TSNode node) const noexcept { return kinds.kind(node); }

  frame::KindTable<Kind> kinds;
  TSFieldId body, bound_identifier, declaration_kind, element, end, expr, external_name, if_false, if_nil,
      inherits_from, item, key, mutability, name, operation, return_type, rhs, suffix, target, type, value, wrapped;
};

const Syntax& syntax();

using Input = frame::Input<Syntax>;

/// Calls of a plain name and of a member after '.'.
inline constexpr std::string_view kCallQuery =
    "\n[\n  (call_expression (simple_identifier) @callee)\n  (call_expression (navigation_expression suffix: "
    "(navigation_suffix suffix: (simple_identifier) @callee)))\n]\n";
/// Member calls on `self`.
inline constexpr std::string_view kSelfQuery =
    "\n(call_expression\n  (navigation_expression\n    target: (self_expression)\n    suffix: (navigation_suffix "
    "suffix: (simple_identifier) @callee)))\n";
/// Member calls on a plain name, which becomes the qualifier.
inline constexpr std::string_view kReceiverQuery =
    "\n(call_expression\n  (navigation_expression\n    target: (simple_identifier) @receiver\n    suffix: "
    "(navigation_suffix suffix: (simple_identifier) @callee)))\n";
static_assert(kCallQuery.size() == 161 && kSelfQuery.size() == 143 && kReceiverQuery.size() == 155);

// --- declarations ------------------------------------------------------------------------------

/// The path's parts, empty ones dropped, the last cut before its last '.'.
std::vector<std::string> namespaces(const Input& in);

/// The declarations of the root and of type bodies, each type right before its body's symbols.
/// MalformedFacts when the identifiers would hold more than frame::kMaxDescriptorsPerFile
/// descriptors (types nested absurdly deep).
[[nodiscard]] Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                                std::vector<graph::Symbol>& symbols);

// --- references, scopes and bindings --------------------------------------------------------------

using WalkResult = frame::WalkResult;

/// Calls (with the self and receiver markers applied), inheritance, imports, type references,
/// reads, writes, scopes and local bindings, in one walk.
[[nodiscard]] Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text);

}  // namespace vornik::extract::swift
