// The kinds and fields of the TypeScript/JavaScript passes, looked up in each of the two grammars.

#include "extract/ecmascript/passes.hpp"
#include "extract/grammars.hpp"

namespace vornik::extract::ecmascript {

// "function" is the function expression of older grammars; kept so a grammar that still has it
// is read the same way.
Syntax::Syntax(const TSLanguage* language)
    : kinds(language, {{"abstract_class_declaration", Kind::AbstractClassDeclaration},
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
                       {"variable_declarator", Kind::VariableDeclarator}}),
      arguments(frame::field_id(language, "arguments")),
      body(frame::field_id(language, "body")),
      constructor(frame::field_id(language, "constructor")),
      function(frame::field_id(language, "function")),
      key(frame::field_id(language, "key")),
      left(frame::field_id(language, "left")),
      name(frame::field_id(language, "name")),
      object(frame::field_id(language, "object")),
      parameter(frame::field_id(language, "parameter")),
      parameters(frame::field_id(language, "parameters")),
      pattern(frame::field_id(language, "pattern")),
      property(frame::field_id(language, "property")),
      return_type(frame::field_id(language, "return_type")),
      right(frame::field_id(language, "right")),
      source(frame::field_id(language, "source")),
      type(frame::field_id(language, "type")),
      type_arguments(frame::field_id(language, "type_arguments")),
      value(frame::field_id(language, "value")) {}

// Gives the kind and field table of the grammar a file was parsed with: tsx for TSX sources, else
// plain TypeScript. Both tables are function-local statics, so each is built once and then shared
// by every later call and every file. The language has only one thread run that construction while
// other first callers wait. Control passes both declarations before reaching the return, so the
// first call builds both tables whatever its argument, and that first caller pays for both. The
// returned reference stays valid for the rest of the program.
const Syntax& syntax(bool tsx) {
  // Resolves the kind names and field names listed in the Syntax constructor against the
  // TypeScript grammar's own numbering. The walks can then compare the symbols of a TypeScript
  // tree as small integers instead of as names. These ids belong to this grammar alone and must
  // not be applied to a tree parsed with the tsx grammar.
  static const Syntax typescript(tree_sitter_typescript());
  // The same list resolved against the tsx grammar. It is a separate object because a kind name
  // can carry a different symbol number there, so a table built from one grammar would misread the
  // nodes of the other.
  static const Syntax tsx_syntax(tree_sitter_tsx());
  // The flag must match the grammar that produced the tree: tsx must be true exactly when the tree
  // was parsed with the tsx grammar. Otherwise node symbols and field ids are compared against the
  // wrong numbering.
  return tsx ? tsx_syntax : typescript;
}

}  // namespace vornik::extract::ecmascript
