// What the C and C++ front ends share: node kinds and field ids of their grammars, declarator
// names, type leaf names, the function declarator of a definition, the symbol a declaration
// gives, and a write pass meant for any grammar that names its assignments alike.
//
// Every search here is a loop over an explicit stack: declarator chains can be as deep as the
// file makes them.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "extract/frame/kinds.hpp"
#include "extract/frame/walk.hpp"
#include "extract/support.hpp"
#include "extract/ts.hpp"
#include "graph/types.hpp"

namespace vornik::extract::c {

/// The node kinds the C and C++ passes look at, in both grammars; every other kind is Other.
enum class Kind : std::uint8_t {
  Other,
  // declarations and definitions
  FunctionDefinition, Declaration, TypeDefinition, FieldDeclaration, ParameterDeclaration,
  OptionalParameterDeclaration, VariadicParameterDeclaration, AliasDeclaration, NamespaceDefinition,
  TemplateDeclaration, PreprocDef, PreprocFunctionDef, AccessSpecifier, BaseClassClause, StorageClassSpecifier,
  // type specifiers
  StructSpecifier, UnionSpecifier, EnumSpecifier, ClassSpecifier, TemplateType, TemplateArgumentList,
  TypeDescriptor,
  // declarators and names
  Identifier, TypeIdentifier, FieldIdentifier, OperatorName, DestructorName, QualifiedIdentifier, DependentName,
  FunctionDeclarator, InitDeclarator, ArrayDeclarator, PointerDeclarator, ReferenceDeclarator,
  AttributedDeclarator, ParenthesizedDeclarator, VariadicDeclarator,
  // statements and expressions
  CompoundStatement, ForRangeLoop, LambdaExpression, CallExpression, FieldExpression, AssignmentExpression,
  This,
};

/// Kinds and the field ids the passes read, looked up once per grammar (c::syntax(),
/// cpp::syntax()).
struct Syntax {
  explicit Syntax(const TSLanguage* language);

  Kind kind(TSNode node) const noexcept { return kinds.kind(node); }

  frame::KindTable<Kind> kinds;
  TSFieldId argument, body, declarator, field, function, left, name, parameters, type;
};

using frame::field_child;

/// The name a declarator introduces, and whether it was reached through a function declarator.
struct DeclaratorName {
  std::string name;
  bool is_function = false;
};

/// Which grammar's declarators are named: C++ also names operators, destructors and
/// qualified names (by their last piece).
enum class Dialect : std::uint8_t { C, Cpp };

/// The name `node` declares: a name node gives its text; a function declarator the name of its
/// `declarator` child, flagged as a function; another node with a `declarator` child that
/// child's name; any other node the first name among its children. None when there is none, or
/// when the name node found is MISSING or empty. In C++, a macro-like name after a variable's
/// name (`T* name GTEST_ATTRIBUTE_UNUSED_ = ...`) is no name: where error recovery read the pair
/// as a qualified name with an inserted `::`, or set `name` aside in an ERROR right before the
/// chain of declarators (`before`, the node preceding `node` in its parent, or one met inside),
/// `name` is the name.
std::optional<DeclaratorName> declarator_name(TSNode node, const Syntax& syntax, std::string_view source,
                                              Dialect dialect, std::optional<TSNode> before = std::nullopt);

/// The identifier an ERROR node holds when that is all it holds; none for any other node.
std::optional<TSNode> name_set_aside(TSNode node, const Syntax& syntax);

/// The name a C++ qualified identifier ends in (`a::b::c` gives `c`): the text of its last `name`
/// child, followed through nested qualified identifiers, so line breaks and preprocessor lines
/// after a `::` are not part of it. None when it has no name child or that one is empty.
std::optional<std::string_view> qualified_name(TSNode node, const Syntax& syntax, std::string_view source);

/// The simple name of a type node: a type name itself, the text after the last "::" of a
/// qualified name (template arguments included), the template name of a template type; none
/// for primitive types, placeholders and every other form.
std::optional<std::string> type_leaf_name(TSNode node, const Syntax& syntax, std::string_view source);

/// Private when one of the declaration's direct children is the storage class "static", else
/// Public.
graph::Visibility storage_visibility(TSNode declaration, const Syntax& syntax, std::string_view source);

/// The symbol kind of an aggregate specifier's kind: Class, Struct (struct or union) or Enum;
/// none for every other kind.
std::optional<graph::SymbolKind> aggregate_symbol_kind(Kind kind);

/// Appends the symbol `node` declares, `leaf` after `descriptors`, signed with the node's text
/// up to its body or its end, and returns it.
graph::Symbol& push_declared_symbol(const ExtractContext& ctx, TSNode node, std::vector<symbol::Descriptor> descriptors,
                                    symbol::Descriptor leaf, graph::SymbolKind kind, graph::Visibility visibility,
                                    std::vector<graph::Symbol>& symbols);

/// The first function declarator in a declarator chain: the node itself, else along its
/// `declarator` child when it has one, else the first found among its children in order.
std::optional<TSNode> find_function_declarator(TSNode node, const Syntax& syntax);

/// The write pass over a whole tree of any grammar that names its assignments
/// "assignment_expression" with a `left` field: one Write per assignment to a plain
/// identifier of at least 3 bytes, in pre-order.
void collect_write_references(TSNode root, std::string_view source, std::string_view path,
                              std::vector<graph::Reference>& refs);

}  // namespace vornik::extract::c
