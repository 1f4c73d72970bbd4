// The node kinds and fields the TypeScript/JavaScript passes look at, resolved once per file
// against the grammar in use (typescript or tsx number their symbols differently), so the
// walks compare small integers instead of kind names.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <vector>

namespace vornik::extract::ecmascript {

enum class Kind : std::uint8_t {
  Other,  // every kind the passes do not name, anonymous tokens and ERROR included
  AbstractClassDeclaration,
  AccessibilityModifier,
  ArrayType,
  ArrowFunction,
  AssignmentExpression,
  AugmentedAssignmentExpression,
  CallExpression,
  ClassDeclaration,
  ClassHeritage,
  EnumDeclaration,
  ExportStatement,
  ExpressionStatement,
  ExtendsClause,
  ExtendsTypeClause,
  Function,
  FunctionDeclaration,
  FunctionExpression,
  FunctionSignature,
  GeneratorFunction,
  GeneratorFunctionDeclaration,
  GenericType,
  Identifier,
  ImplementsClause,
  ImportClause,
  ImportSpecifier,
  ImportStatement,
  InterfaceDeclaration,
  IntersectionType,
  LexicalDeclaration,
  MemberExpression,
  MethodDefinition,
  MethodSignature,
  NamedImports,
  NestedTypeIdentifier,
  NewExpression,
  Object,
  ObjectPattern,
  ObjectType,
  OptionalParameter,
  Pair,
  ParenthesizedType,
  PrivatePropertyIdentifier,
  PropertyIdentifier,
  PropertySignature,
  PublicFieldDefinition,
  ReadonlyType,
  RequiredParameter,
  ShorthandPropertyIdentifier,
  ShorthandPropertyIdentifierPattern,
  StatementBlock,
  String,
  This,
  TypeAliasDeclaration,
  TypeAnnotation,
  TypeIdentifier,
  UnionType,
  VariableDeclaration,
  VariableDeclarator,
};

/// The six kinds both the scope and the binding walk treat as functions (bodiless signatures
/// are not among them).
constexpr bool is_function_like(Kind kind) noexcept {
  return kind == Kind::ArrowFunction || kind == Kind::MethodDefinition || kind == Kind::GeneratorFunction ||
         kind == Kind::FunctionExpression || kind == Kind::FunctionDeclaration ||
         kind == Kind::GeneratorFunctionDeclaration;
}

/// A field id that matches no child: stands for a field the grammar does not have, so that it
/// never compares equal to the 0 of a child without a field.
inline constexpr TSFieldId kNoField = UINT16_MAX;

/// Kind and field ids of one grammar.
class Syntax {
 public:
  explicit Syntax(const TSLanguage* grammar);

  /// The tables of the two grammars, built on first use: they depend on the grammar alone.
  static const Syntax& typescript();
  static const Syntax& tsx();

  /// The kind of a node; Other for anonymous nodes and kinds the passes do not name.
  Kind kind(TSNode node) const noexcept { return ts_node_is_named(node) ? named_kind(node) : Kind::Other; }
  /// The kind of a node known to be named.
  Kind named_kind(TSNode node) const noexcept {
    const TSSymbol symbol = ts_node_symbol(node);
    return symbol < kinds_.size() ? kinds_[symbol] : Kind::Other;
  }

  /// The child under `field`; a null node when there is none.
  static TSNode child(TSNode node, TSFieldId field) noexcept {
    if (field == kNoField) return TSNode{};
    return ts_node_child_by_field_id(node, field);
  }

  TSFieldId arguments, body, constructor, function, key, left, module, name, object, parameter, parameters,
      pattern, property, return_type, right, source, type, type_arguments, value;

 private:
  std::vector<Kind> kinds_;  // by grammar symbol
};

}  // namespace vornik::extract::ecmascript
