// Dart scopes and local bindings: a Type scope per class, mixin, extension and enum, a Function
// scope per top-level function and method, a Block scope per block; parameters of functions and
// methods and the variables of local declarations.
#include "extract/dart/walk.hpp"
#include "extract/frame/walk.hpp"

namespace vornik::extract::dart {
namespace {

using graph::BindingKind;
using graph::ScopeKind;

}  // namespace

void Walker::visit_scopes(Frame& self, const Frame* parent) {
  if (parent != nullptr) {  // the root opens nothing beyond the Module scope
    self.scope = parent->scope;
    switch (parent->scope_mode) {
      case ScopeMode::Hidden:
        self.scope_mode = ScopeMode::Hidden;
        break;
      case ScopeMode::BodyOnly:
        // The body itself opens no scope; its children are walked in the owner's.
        self.scope_mode = self.node.id == parent->body ? ScopeMode::Walk : ScopeMode::Hidden;
        break;
      case ScopeMode::Walk:
        switch (self.kind) {
          case Kind::Block:
            open_scope(self, ScopeKind::Block, ScopeMode::Walk);
            break;
          case Kind::ClassDeclaration:
          case Kind::MixinDeclaration:
          case Kind::ExtensionDeclaration:
          case Kind::EnumDeclaration:
            open_scope(self, ScopeKind::Type, ScopeMode::BodyOnly);
            break;
          case Kind::MethodDeclaration:
          case Kind::FunctionDeclaration:
            // Closures, local functions and top-level getters and setters open none of their own.
            open_scope(self, ScopeKind::Function, ScopeMode::BodyOnly);
            break;
          default:
            break;
        }
        break;
    }
  }
  switch (self.kind) {
    case Kind::MethodDeclaration:
    case Kind::FunctionDeclaration:
      bind_parameters(self.node);
      return;
    case Kind::LocalVariableDeclaration:
      bind_locals(self.node);
      return;
    default:
      return;
  }
}

void Walker::open_scope(Frame& self, ScopeKind kind, ScopeMode children) {
  self.scope = add_scope(self.scope, self.node, kind);
  self.scope_mode = children;
  if (children == ScopeMode::BodyOnly) {
    const std::optional<TSNode> body = frame::field_child(self.node, syntax_.body);
    self.body = body ? body->id : nullptr;
  }
}

// The formal_parameter_list of a signature. A generic function's type parameters hang under the
// same `parameters` field, before it, so the field's first child is not always the list.
std::optional<TSNode> Walker::formal_parameters(TSNode signature) const {
  std::optional<TSNode> list;
  for_each_child(signature, [&](TSNode child, TSFieldId field) {
    if (!list && field == syntax_.parameters && syntax_.kind(child) == Kind::FormalParameterList) list = child;
  });
  return list;
}

// The parameters of a function's signature, or of a method's function_signature. Required
// positional ones only: optional and named parameters sit in an optional_formal_parameters node.
void Walker::bind_parameters(TSNode function) {
  const std::optional<TSNode> signature = frame::field_child(function, syntax_.signature);
  if (!signature) return;
  std::optional<TSNode> list;
  if (const std::optional<TSNode> inner =
          frame::first_child_of_kind(syntax_.kinds, *signature, Kind::FunctionSignature))
    list = formal_parameters(*inner);
  // A function_declaration's signature is the function_signature itself. A method_signature has
  // no `parameters` field, so getters, setters, operators, constructors and factories find none
  // here and bind no parameters.
  if (!list) list = formal_parameters(*signature);
  if (!list) return;
  for_each_named_child(*list, [&](TSNode parameter, TSFieldId) {
    if (syntax_.kind(parameter) != Kind::FormalParameter) return;
    const std::optional<TSNode> name = frame::field_child(parameter, syntax_.name);
    const std::optional<std::string_view> name_text = name ? text_.name(*name) : std::nullopt;
    if (!name_text) return;
    out_.bindings.push_back(frame::PendingBinding{std::string(*name_text), ts_node_start_byte(parameter),
                                              BindingKind::Param, type_name(parameter), false});
  });
}

// Every name of each initialized_variable_definition, with the definition's type; names in the
// Module scope (where no local declaration should be) are dropped when the scopes are done.
void Walker::bind_locals(TSNode declaration) {
  for_each_child(declaration, [&](TSNode definition, TSFieldId) {
    if (syntax_.kind(definition) != Kind::InitializedVariableDefinition) return;
    const std::optional<std::string> type = type_name(definition);
    const auto bind_local = [&](TSNode name) {
      // Short parameter names are bound, short locals not.
      if (long_enough(text_.text(name))) bind(name, BindingKind::Local, type, /*unless_in_module_scope=*/true);
    };
    if (const std::optional<TSNode> name = frame::field_child(definition, syntax_.name)) bind_local(*name);
    for_each_named_child(definition, [&](TSNode child, TSFieldId) {
      if (syntax_.kind(child) != Kind::InitializedIdentifier) return;
      if (const std::optional<TSNode> name = frame::field_child(child, syntax_.name)) bind_local(*name);
    });
  });
}

// The simple name of the declaring node's first `type` child: List<String> gives List,
// async.Future<int> gives Future, int? stays int?.
std::optional<std::string> Walker::type_name(TSNode declaring) const {
  const std::optional<TSNode> type = frame::first_child_of_kind(syntax_.kinds, declaring, Kind::Type);
  if (!type) return std::nullopt;
  return std::string(simple_type_name(text_.text(*type), "."));
}

}  // namespace vornik::extract::dart
