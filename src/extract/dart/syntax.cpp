// The node kinds and field ids of the Dart grammar, and namespaces from a Dart path.
#include <array>

#include "extract/dart/passes.hpp"
#include "extract/grammars.hpp"

namespace vornik::extract::dart {

// Each pair ties a grammar node-type name to the Kind value that the Dart passes switch on, so the
// passes compare Kind values rather than type-name strings. The four entries given false (on,
// show, hide, this) are keyword spellings, unlike the named node types of the rest. The field ids
// that follow are looked up once by name, and the passes compare a child's TSFieldId against them,
// as formal_parameters does with `parameters`.
Syntax::Syntax(const TSLanguage* language)
    : kinds(language, {{"class_declaration", Kind::ClassDeclaration},
                       {"mixin_declaration", Kind::MixinDeclaration},
                       {"extension_declaration", Kind::ExtensionDeclaration},
                       {"extension_type_declaration", Kind::ExtensionTypeDeclaration},
                       {"enum_declaration", Kind::EnumDeclaration},
                       {"enum_constant", Kind::EnumConstant},
                       {"function_declaration", Kind::FunctionDeclaration},
                       {"type_alias", Kind::TypeAlias},
                       {"top_level_variable_declaration", Kind::TopLevelVariableDeclaration},
                       {"initialized_identifier_list", Kind::InitializedIdentifierList},
                       {"initialized_identifier", Kind::InitializedIdentifier},
                       {"class_member", Kind::ClassMember},
                       {"declaration", Kind::Declaration},
                       {"constructor_signature", Kind::ConstructorSignature},
                       {"method_declaration", Kind::MethodDeclaration},
                       {"function_signature", Kind::FunctionSignature},
                       {"getter_signature", Kind::GetterSignature},
                       {"setter_signature", Kind::SetterSignature},
                       {"class_body", Kind::ClassBody},
                       {"on", Kind::On, false},
                       {"identifier", Kind::Identifier},
                       {"type_identifier", Kind::TypeIdentifier},
                       {"type", Kind::Type},
                       {"void_type", Kind::VoidType},
                       {"typed_identifier", Kind::TypedIdentifier},
                       {"formal_parameter", Kind::FormalParameter},
                       {"formal_parameter_list", Kind::FormalParameterList},
                       {"import_or_export", Kind::ImportOrExport},
                       {"library_import", Kind::LibraryImport},
                       {"import_specification", Kind::ImportSpecification},
                       {"combinator", Kind::Combinator},
                       {"string_literal", Kind::StringLiteral},
                       {"show", Kind::Show, false},
                       {"hide", Kind::Hide, false},
                       {"call_expression", Kind::CallExpression},
                       {"member_expression", Kind::MemberExpression},
                       {"null_aware_member_expression", Kind::NullAwareMemberExpression},
                       {"cascade_member_expression", Kind::CascadeMemberExpression},
                       {"cascade_null_aware_member_expression", Kind::CascadeNullAwareMemberExpression},
                       {"this", Kind::This, false},
                       {"assignment_expression", Kind::AssignmentExpression},
                       {"assignable_expression", Kind::AssignableExpression},
                       {"block", Kind::Block},
                       {"local_variable_declaration", Kind::LocalVariableDeclaration},
                       {"initialized_variable_definition", Kind::InitializedVariableDefinition}}),
      body(frame::field_id(language, "body")),
      function(frame::field_id(language, "function")),
      interfaces(frame::field_id(language, "interfaces")),
      left(frame::field_id(language, "left")),
      name(frame::field_id(language, "name")),
      object(frame::field_id(language, "object")),
      parameters(frame::field_id(language, "parameters")),
      property(frame::field_id(language, "property")),
      return_type(frame::field_id(language, "return_type")),
      signature(frame::field_id(language, "signature")),
      superclass(frame::field_id(language, "superclass")),
      uri(frame::field_id(language, "uri")) {}

// This is a function-local static. The table is built from the Dart grammar on the first call, C++
// makes that first initialization happen once even if threads race, and every later call returns
// the same object, so callers may keep the reference.
const Syntax& syntax() {
  static const Syntax syntax(tree_sitter_dart());
  return syntax;
}

// A Dart file's namespaces come from its path alone, through the shared path_namespaces; only the
// suffix and folder lists given here are Dart's own.
std::vector<std::string> namespaces(const Input& in) {
  // static constexpr, so the lists are fixed at compile time and not rebuilt on each call.
  static constexpr std::array<std::string_view, 1> kSuffixes{".dart"};
  // The array bound is written out and must match the entries: adding a third folder without
  // raising 2 to 3 fails to compile.
  static constexpr std::array<std::string_view, 2> kFolders{"lib/", "src/"};
  return frame::path_namespaces(in.path(), kSuffixes, kFolders);
}

}  // namespace vornik::extract::dart
