// Resolves the kinds and fields of the TypeScript/JavaScript passes against one grammar.

#include "extract/ecmascript/syntax.hpp"

#include "extract/grammars.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace vornik::extract::ecmascript {
namespace {

// "function" is the function expression of older grammars; kept so a grammar that still
// has it is read the same way.
constexpr std::array<std::pair<std::string_view, Kind>, 58> kKindNames{{
    {"abstract_class_declaration", Kind::AbstractClassDeclaration},
    {"accessibility_modifier", Kind::AccessibilityModifier},
    {"array_type", Kind::ArrayType},
    {"arrow_function", Kind::ArrowFunction},
    {"assignment_expression", Kind::AssignmentExpression},
    {"augmented_assignment_expression", Kind::AugmentedAssignmentExpression},
    {"call_expression", Kind::CallExpression},
    {"class_declaration", Kind::ClassDeclaration},
    {"class_heritage", Kind::ClassHeritage},
    {"enum_declaration", Kind::EnumDeclaration},
    {"export_statement", Kind::ExportStatement},
    {"expression_statement", Kind::ExpressionStatement},
    {"extends_clause", Kind::ExtendsClause},
    {"extends_type_clause", Kind::ExtendsTypeClause},
    {"function", Kind::Function},
    {"function_declaration", Kind::FunctionDeclaration},
    {"function_expression", Kind::FunctionExpression},
    {"function_signature", Kind::FunctionSignature},
    {"generator_function", Kind::GeneratorFunction},
    {"generator_function_declaration", Kind::GeneratorFunctionDeclaration},
    {"generic_type", Kind::GenericType},
    {"identifier", Kind::Identifier},
    {"implements_clause", Kind::ImplementsClause},
    {"import_clause", Kind::ImportClause},
    {"import_specifier", Kind::ImportSpecifier},
    {"import_statement", Kind::ImportStatement},
    {"interface_declaration", Kind::InterfaceDeclaration},
    {"intersection_type", Kind::IntersectionType},
    {"lexical_declaration", Kind::LexicalDeclaration},
    {"member_expression", Kind::MemberExpression},
    {"method_definition", Kind::MethodDefinition},
    {"method_signature", Kind::MethodSignature},
    {"named_imports", Kind::NamedImports},
    {"nested_type_identifier", Kind::NestedTypeIdentifier},
    {"new_expression", Kind::NewExpression},
    {"object", Kind::Object},
    {"object_pattern", Kind::ObjectPattern},
    {"object_type", Kind::ObjectType},
    {"optional_parameter", Kind::OptionalParameter},
    {"pair", Kind::Pair},
    {"parenthesized_type", Kind::ParenthesizedType},
    {"private_property_identifier", Kind::PrivatePropertyIdentifier},
    {"property_identifier", Kind::PropertyIdentifier},
    {"property_signature", Kind::PropertySignature},
    {"public_field_definition", Kind::PublicFieldDefinition},
    {"readonly_type", Kind::ReadonlyType},
    {"required_parameter", Kind::RequiredParameter},
    {"shorthand_property_identifier", Kind::ShorthandPropertyIdentifier},
    {"shorthand_property_identifier_pattern", Kind::ShorthandPropertyIdentifierPattern},
    {"statement_block", Kind::StatementBlock},
    {"string", Kind::String},
    {"this", Kind::This},
    {"type_alias_declaration", Kind::TypeAliasDeclaration},
    {"type_annotation", Kind::TypeAnnotation},
    {"type_identifier", Kind::TypeIdentifier},
    {"union_type", Kind::UnionType},
    {"variable_declaration", Kind::VariableDeclaration},
    {"variable_declarator", Kind::VariableDeclarator},
}};

static_assert(std::is_sorted(kKindNames.begin(), kKindNames.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));
static_assert(kKindNames.size() == static_cast<std::size_t>(Kind::VariableDeclarator));

TSFieldId field_id(const TSLanguage* grammar, std::string_view name) {
  const TSFieldId id = ts_language_field_id_for_name(grammar, name.data(), static_cast<std::uint32_t>(name.size()));
  return id == 0 ? kNoField : id;
}

Kind kind_named(std::string_view name) {
  // The table is sorted by name.
  auto it = std::lower_bound(kKindNames.begin(), kKindNames.end(), name,
                             [](const auto& entry, std::string_view key) { return entry.first < key; });
  return it != kKindNames.end() && it->first == name ? it->second : Kind::Other;
}

}  // namespace

Syntax::Syntax(const TSLanguage* grammar)
    : arguments(field_id(grammar, "arguments")),
      body(field_id(grammar, "body")),
      constructor(field_id(grammar, "constructor")),
      function(field_id(grammar, "function")),
      key(field_id(grammar, "key")),
      left(field_id(grammar, "left")),
      module(field_id(grammar, "module")),
      name(field_id(grammar, "name")),
      object(field_id(grammar, "object")),
      parameter(field_id(grammar, "parameter")),
      parameters(field_id(grammar, "parameters")),
      pattern(field_id(grammar, "pattern")),
      property(field_id(grammar, "property")),
      return_type(field_id(grammar, "return_type")),
      right(field_id(grammar, "right")),
      source(field_id(grammar, "source")),
      type(field_id(grammar, "type")),
      type_arguments(field_id(grammar, "type_arguments")),
      value(field_id(grammar, "value")) {
  const std::uint32_t count = ts_language_symbol_count(grammar);
  kinds_.assign(count, Kind::Other);
  for (std::uint32_t symbol = 0; symbol < count; ++symbol) {
    const auto id = static_cast<TSSymbol>(symbol);
    if (ts_language_symbol_type(grammar, id) != TSSymbolTypeRegular) continue;
    const char* name_text = ts_language_symbol_name(grammar, id);
    if (name_text != nullptr) kinds_[symbol] = kind_named(name_text);
  }
}

const Syntax& Syntax::typescript() {
  static const Syntax syntax(tree_sitter_typescript());
  return syntax;
}

const Syntax& Syntax::tsx() {
  static const Syntax syntax(tree_sitter_tsx());
  return syntax;
}

}  // namespace vornik::extract::ecmascript
