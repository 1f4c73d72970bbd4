// Node kinds and field ids of the Go grammar, by name, for the Go passes.
#include "extract/go/passes.hpp"
#include "extract/grammars.hpp"

namespace vornik::extract::go {

using frame::field_id;

// field_identifier, type_identifier and package_identifier are aliases of identifier with symbols
// of their own; the table maps every named symbol of a name.
Syntax::Syntax(const TSLanguage* language)
    : kinds(language, {{"identifier", Kind::Identifier},
                       {"field_identifier", Kind::FieldIdentifier},
                       {"type_identifier", Kind::TypeIdentifier},
                       {"package_identifier", Kind::PackageIdentifier},
                       {"package_clause", Kind::PackageClause},
                       {"import_spec", Kind::ImportSpec},
                       {"var_declaration", Kind::VarDeclaration},
                       {"var_spec_list", Kind::VarSpecList},
                       {"var_spec", Kind::VarSpec},
                       {"const_declaration", Kind::ConstDeclaration},
                       {"const_spec", Kind::ConstSpec},
                       {"type_declaration", Kind::TypeDeclaration},
                       {"type_spec", Kind::TypeSpec},
                       {"type_alias", Kind::TypeAlias},
                       {"struct_type", Kind::StructType},
                       {"interface_type", Kind::InterfaceType},
                       {"function_declaration", Kind::FunctionDeclaration},
                       {"method_declaration", Kind::MethodDeclaration},
                       {"func_literal", Kind::FuncLiteral},
                       {"parameter_list", Kind::ParameterList},
                       {"parameter_declaration", Kind::ParameterDeclaration},
                       {"variadic_parameter_declaration", Kind::VariadicParameterDeclaration},
                       {"field_declaration", Kind::FieldDeclaration},
                       {"qualified_type", Kind::QualifiedType},
                       {"generic_type", Kind::GenericType},
                       {"pointer_type", Kind::PointerType},
                       {"map_type", Kind::MapType},
                       {"slice_type", Kind::SliceType},
                       {"array_type", Kind::ArrayType},
                       {"channel_type", Kind::ChannelType},
                       {"call_expression", Kind::CallExpression},
                       {"selector_expression", Kind::SelectorExpression},
                       {"expression_list", Kind::ExpressionList},
                       {"composite_literal", Kind::CompositeLiteral},
                       {"assignment_statement", Kind::AssignmentStatement},
                       {"short_var_declaration", Kind::ShortVarDeclaration},
                       {"range_clause", Kind::RangeClause},
                       {"block", Kind::Block},
                       {"interpreted_string_literal", Kind::StringLiteral},
                       {"raw_string_literal", Kind::StringLiteral}}),
      body(field_id(language, "body")),
      element(field_id(language, "element")),
      field(field_id(language, "field")),
      function(field_id(language, "function")),
      key(field_id(language, "key")),
      left(field_id(language, "left")),
      name(field_id(language, "name")),
      operand(field_id(language, "operand")),
      parameters(field_id(language, "parameters")),
      path(field_id(language, "path")),
      receiver(field_id(language, "receiver")),
      result(field_id(language, "result")),
      right(field_id(language, "right")),
      type(field_id(language, "type")),
      type_arguments(field_id(language, "type_arguments")),
      value(field_id(language, "value")) {}

// Returns the one Syntax for the Go grammar. Its kind table and field ids are resolved by name on
// the first call only.
const Syntax& syntax() {
  // A function-local static is initialised once, and C++ makes that initialisation thread-safe.
  // Every later call returns the same object without looking anything up again.
  static const Syntax grammar(tree_sitter_go());
  return grammar;
}

}  // namespace vornik::extract::go
