// The passes of the TypeScript/JavaScript front end, shared between its files: namespaces,
// declarations and CommonJS exports (declarations.cpp) and the one walk that feeds the reference,
// scope and binding passes (walk.cpp, references.cpp). ecmascript.cpp runs them in their fixed
// order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "extract/binding.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/frame/kinds.hpp"
#include "extract/frame/walk.hpp"
#include "extract/ts.hpp"

namespace vornik::extract::ecmascript {

/// The node kinds the passes look at; every other kind is Other, anonymous tokens and ERROR
/// included.
enum class Kind : std::uint8_t {
  Other,
  // declarations and statements
  AbstractClassDeclaration, ClassDeclaration, ClassHeritage, EnumDeclaration, ExportStatement, ExpressionStatement,
  ExtendsClause, ExtendsTypeClause, FunctionDeclaration, FunctionSignature, GeneratorFunctionDeclaration,
  ImplementsClause, ImportClause, ImportSpecifier, ImportStatement, InterfaceDeclaration, LexicalDeclaration,
  MethodDefinition, MethodSignature, NamedImports, PropertySignature, PublicFieldDefinition, StatementBlock,
  TypeAliasDeclaration, VariableDeclaration, VariableDeclarator, AccessibilityModifier,
  // names and types
  Identifier, PrivatePropertyIdentifier, PropertyIdentifier, ShorthandPropertyIdentifier,
  ShorthandPropertyIdentifierPattern, TypeIdentifier, NestedTypeIdentifier, GenericType, ArrayType, IntersectionType,
  ObjectType, ParenthesizedType, ReadonlyType, TypeAnnotation, UnionType,
  // parameters, functions and expressions
  OptionalParameter, RequiredParameter, ObjectPattern, ArrowFunction, Function, FunctionExpression, GeneratorFunction,
  AssignmentExpression, AugmentedAssignmentExpression, CallExpression, MemberExpression, NewExpression, Object, Pair,
  String, This,
};

/// The six kinds both the scope and the binding pass treat as functions (bodiless signatures
/// are not among them).
constexpr bool is_function_like(Kind kind) noexcept {
  return kind == Kind::ArrowFunction || kind == Kind::MethodDefinition || kind == Kind::GeneratorFunction ||
         kind == Kind::FunctionExpression || kind == Kind::FunctionDeclaration ||
         kind == Kind::GeneratorFunctionDeclaration;
}

/// Node kinds and field ids of one of the two grammars (typescript and tsx number their symbols
/// differently), looked up once per process.
struct Syntax {
  explicit Syntax(const TSLanguage* language);

  Kind kind(TSNode node) const noexcept { return kinds.kind(node); }

  frame::KindTable<Kind> kinds;
  TSFieldId arguments, body, constructor, function, key, left, name, object, parameter, parameters, pattern,
      property, return_type, right, source, type, type_arguments, value;
};

/// The tables of tree_sitter_tsx() when `tsx`, else of tree_sitter_typescript().
const Syntax& syntax(bool tsx);

// The call references are gathered by the walk (a query cursor loses matches on very deep trees
// and costs more); the query texts are still compiled, as the definition of what the walk finds.

/// Calls of a plain name and of a member's property.
inline constexpr std::string_view kCallQuery =
    "(call_expression\n"
    "  function: [\n"
    "    (identifier) @callee\n"
    "    (member_expression property: (property_identifier) @callee)\n"
    "  ]\n"
    ")";
/// Calls on `this`.
inline constexpr std::string_view kSelfQuery =
    "(call_expression\n"
    "  function: (member_expression\n"
    "    object: (this)\n"
    "    property: (property_identifier) @callee))";
/// Calls on a plain identifier, which becomes the qualifier.
inline constexpr std::string_view kReceiverQuery =
    "(call_expression\n"
    "  function: (member_expression\n"
    "    object: (identifier) @receiver\n"
    "    property: (property_identifier) @callee))";

// --- declarations ------------------------------------------------------------------------------

/// The symbols of the root's declarations and exported declarations, with class methods and
/// interface or object-type members after their owner; then the CommonJS exports, which turn
/// symbols assigned to exports / module.exports at the top level Public and add a Public symbol
/// for an export that names none.
void collect_declarations(const frame::Input<Syntax>& in, std::span<const std::string> namespaces,
                          std::vector<graph::Symbol>& symbols);

// --- references, scopes and bindings --------------------------------------------------------------

/// Calls (with the marks of the self and receiver queries), inheritance, ES and CommonJS imports,
/// type references, reads, property reads, writes, the SQL handed to a construct of `rules`
/// (none: no query bindings, as for Svelte scripts), scopes and bindings, in one walk.
/// `module_id_text` is the display text of the Module symbol's identifier.
frame::WalkResult walk_file(const frame::Input<Syntax>& in, std::string_view module_id_text,
                            const BindingRules* rules);

/// A module text cleaned for from_path: quotes trimmed, a script extension removed.
std::string cleaned_specifier(TSNode string_node, std::string_view source);

}  // namespace vornik::extract::ecmascript
