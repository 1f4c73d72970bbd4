// Node kinds and field ids of the Rust grammar, by name, for the Rust passes.
#include "extract/grammars.hpp"
#include "extract/rust/passes.hpp"

namespace vornik::extract::rust {

using frame::field_id;

// Kinds go by name: an aliased node reports the alias's own symbol, and the keyword tokens
// "block" and "lifetime" (macro fragment specifiers) count as the kinds of the same name.
Syntax::Syntax(const TSLanguage* language)
    : kinds(language, {{"identifier", Kind::Identifier},
                       {"field_identifier", Kind::FieldIdentifier},
                       {"type_identifier", Kind::TypeIdentifier},
                       {"scoped_identifier", Kind::ScopedIdentifier},
                       {"scoped_type_identifier", Kind::ScopedTypeIdentifier},
                       {"self", Kind::SelfKeyword},
                       {"crate", Kind::Crate},
                       {"call_expression", Kind::CallExpression},
                       {"field_expression", Kind::FieldExpression},
                       {"struct_expression", Kind::StructExpression},
                       {"assignment_expression", Kind::AssignmentExpression},
                       {"compound_assignment_expr", Kind::CompoundAssignmentExpr},
                       {"closure_expression", Kind::ClosureExpression},
                       {"closure_parameters", Kind::ClosureParameters},
                       {"block", Kind::Block},
                       {"block", Kind::Block, false},
                       {"macro_invocation", Kind::MacroInvocation},
                       {"macro_definition", Kind::MacroDefinition},
                       {"token_tree", Kind::TokenTree},
                       {",", Kind::Comma, false},
                       {"string_literal", Kind::StringLiteral},
                       {"raw_string_literal", Kind::RawStringLiteral},
                       {"function_item", Kind::FunctionItem},
                       {"function_signature_item", Kind::FunctionSignatureItem},
                       {"struct_item", Kind::StructItem},
                       {"enum_item", Kind::EnumItem},
                       {"trait_item", Kind::TraitItem},
                       {"type_item", Kind::TypeItem},
                       {"const_item", Kind::ConstItem},
                       {"static_item", Kind::StaticItem},
                       {"mod_item", Kind::ModItem},
                       {"impl_item", Kind::ImplItem},
                       {"field_declaration", Kind::FieldDeclaration},
                       {"ordered_field_declaration_list", Kind::OrderedFieldDeclarationList},
                       {"enum_variant", Kind::EnumVariant},
                       {"parameter", Kind::Parameter},
                       {"self_parameter", Kind::SelfParameter},
                       {"let_declaration", Kind::LetDeclaration},
                       {"mut_pattern", Kind::MutPattern},
                       {"ref_pattern", Kind::RefPattern},
                       {"generic_type", Kind::GenericType},
                       {"lifetime", Kind::Lifetime},
                       {"lifetime", Kind::Lifetime, false},
                       {"primitive_type", Kind::PrimitiveType},
                       {"use_declaration", Kind::UseDeclaration},
                       {"use_list", Kind::UseList},
                       {"scoped_use_list", Kind::ScopedUseList},
                       {"use_as_clause", Kind::UseAsClause},
                       {"attribute_item", Kind::AttributeItem},
                       {"attribute", Kind::Attribute},
                       {"visibility_modifier", Kind::VisibilityModifier}}),
      alias(field_id(language, "alias")),
      argument(field_id(language, "argument")),
      arguments(field_id(language, "arguments")),
      body(field_id(language, "body")),
      bounds(field_id(language, "bounds")),
      field(field_id(language, "field")),
      function(field_id(language, "function")),
      left(field_id(language, "left")),
      list(field_id(language, "list")),
      macro(field_id(language, "macro")),
      name(field_id(language, "name")),
      parameters(field_id(language, "parameters")),
      path(field_id(language, "path")),
      pattern(field_id(language, "pattern")),
      return_type(field_id(language, "return_type")),
      trait(field_id(language, "trait")),
      type(field_id(language, "type")),
      type_arguments(field_id(language, "type_arguments")),
      value(field_id(language, "value")) {}

// Hands every Rust pass the same Syntax: RustTraits::syntax() returns it to the order of passes,
// and the walk's Input carries it, so a node kind or field id read anywhere agrees with the ones
// the queries and tables were built from.
const Syntax& syntax() {
  // A function-local static is built on the first call only, and C++ makes that first construction
  // safe when threads race to it. The grammar's names are therefore looked up once per process,
  // and the reference returned stays valid until the program exits.
  static const Syntax grammar(tree_sitter_rust());
  return grammar;
}

}  // namespace vornik::extract::rust
