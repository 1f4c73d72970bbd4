// What the C and C++ front ends share: node kinds and field ids of their grammars, the
// namespaces a path gives, declarator names, the function declarator of a definition, and the
// write rule (also meant for other front ends whose grammars name assignments alike).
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
#include "extract/support.hpp"
#include "graph/types.hpp"

namespace vornik::extract::c {

/// The node kinds the C and C++ passes look at, in both grammars; every other kind is Other.
enum class Kind : std::uint8_t {
  Other,
  // declarations and definitions
  FunctionDefinition, Declaration, TypeDefinition, FieldDeclaration, ParameterDeclaration,
  OptionalParameterDeclaration, VariadicParameterDeclaration, AliasDeclaration, NamespaceDefinition,
  TemplateDeclaration, PreprocDef, PreprocFunctionDef, AccessSpecifier, BaseClassClause,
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

/// Kinds by grammar symbol and the field ids the passes read, looked up once per grammar so
/// the walks compare small integers instead of kind names.
class Syntax {
 public:
  explicit Syntax(const TSLanguage* language);

  Kind kind(TSNode node) const noexcept {
    const TSSymbol symbol = ts_node_symbol(node);
    return symbol < kinds_.size() ? kinds_[symbol] : Kind::Other;
  }
  const TSLanguage* language() const noexcept { return language_; }

  TSFieldId argument = 0, body = 0, declarator = 0, field = 0, function = 0, left = 0, name = 0, parameters = 0,
            type = 0;

 private:
  const TSLanguage* language_;
  std::vector<Kind> kinds_;
};

using frame::field_child;

/// The first direct child (named or anonymous) of `kind`, or none.
std::optional<TSNode> first_child_of_kind(const Syntax& syntax, TSNode node, Kind kind);

/// The namespaces of a path: at most one of `suffixes` cut from the end (the first that fits),
/// "src/" cut once from the start, the rest split on '/' with empty pieces dropped.
std::vector<std::string> path_namespaces(std::string_view path, std::span<const std::string_view> suffixes);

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
/// when the name node found is MISSING or empty.
std::optional<DeclaratorName> declarator_name(TSNode node, const Syntax& syntax, std::string_view source,
                                              Dialect dialect);

/// The name a C++ qualified identifier ends in (`a::b::c` gives `c`): the text of its last `name`
/// child, followed through nested qualified identifiers, so line breaks and preprocessor lines
/// after a `::` are not part of it. None when it has no name child or that one is empty.
std::optional<std::string_view> qualified_name(TSNode node, const Syntax& syntax, std::string_view source);

/// The first function declarator in a declarator chain: the node itself, else along its
/// `declarator` child when it has one, else the first found among its children in order.
std::optional<TSNode> find_function_declarator(TSNode node, const Syntax& syntax);

/// The Write reference of an assignment whose left side is an identifier of at least 3 bytes,
/// placed at that identifier. `assignment` is an "assignment_expression"; `left` its field id.
void push_assignment_write(TSNode assignment, TSFieldId left, std::string_view source, std::string_view path,
                           std::vector<graph::Reference>& refs);

/// Compiles a call or marker query and checks its captures: "callee" always, "receiver" when
/// `needs_receiver`. The first failure is its InvalidQuery error tagged with `lang`.
[[nodiscard]] Result<void> check_call_query(const TSLanguage* grammar, std::string_view text, Language lang,
                                            bool needs_receiver);

/// The write pass over a whole tree of any grammar that names its assignments
/// "assignment_expression" with a `left` field: one Write per assignment to a plain
/// identifier of at least 3 bytes, in pre-order.
void collect_write_references(TSNode root, std::string_view source, std::string_view path,
                              std::vector<graph::Reference>& refs);

}  // namespace vornik::extract::c
