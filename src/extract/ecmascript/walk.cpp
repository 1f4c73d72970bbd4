// The walk of the TypeScript/JavaScript front end, with its scope and binding passes: lexical
// scopes (the file, functions, blocks) and the bindings of parameters and declared variables.

#include "extract/ecmascript/walk.hpp"
#include "extract/frame/walk.hpp"

#include <utility>

namespace vornik::extract::ecmascript {

using graph::BindingKind;

namespace {

// Whether a pass reads the field a node of `kind` hangs under in a parent of `parent_kind`: looking
// it up costs about as much as the visit itself, so it is read only where a rule tests it.
bool reads_field(Kind kind, Kind parent_kind) {
  switch (kind) {
    case Kind::Identifier:
      return parent_kind != Kind::Other;  // the reads and calls name their parents' kinds
    case Kind::PropertyIdentifier:
      return parent_kind == Kind::MemberExpression;
    case Kind::MemberExpression:
      return parent_kind == Kind::CallExpression;
    default:
      return false;
  }
}

}  // namespace

Frame Walker::visit(TSNode node, frame::FieldOf field, const std::vector<Frame>& ancestors) {
  const std::size_t depth = ancestors.size();
  const Frame* parent = depth > 0 ? &ancestors[depth - 1] : nullptr;
  Frame self{node, syntax_.kind(node)};
  if (parent != nullptr) {
    self.scope = parent->scope;
    // Nothing inside a string literal is collected: its quotes and fragments add nothing.
    self.in_string = parent->in_string || parent->kind == Kind::String;
    if (self.in_string) return self;
    // The scope rule reads the field only under an owner.
    if (parent->scope_owner || reads_field(self.kind, parent->kind)) self.field = field;
  }
  // A function makes a Function scope and lends it only to its body; the statements of a
  // statement-block body sit directly in it. Any other block makes a Block scope.
  open_owner_scope(self, self.field, parent,
                   is_function_like(self.kind) ? std::optional(graph::ScopeKind::Function) : std::nullopt,
                   self.kind == Kind::StatementBlock);
  add_references(self, parent, depth > 1 ? &ancestors[depth - 2] : nullptr);
  add_bindings(self);
  return self;
}

frame::WalkResult Walker::take() && {
  frame::append(out_.imports, std::move(commonjs_imports_));
  frame::append(out_.reads, std::move(property_reads_));
  frame::append(out_.writes, std::move(query_bindings_));
  return std::move(out_);
}

// The written type of a node's "type" annotation, reduced to its simple name.
std::optional<std::string> Walker::type_annotation_name(TSNode node) const {
  const std::optional<TSNode> annotation = frame::field_child(node, syntax_.type);
  if (!annotation) return std::nullopt;
  const TSNode type = ts_node_named_child(*annotation, 0);
  if (ts_node_is_null(type)) return std::nullopt;
  return std::string(simple_type_name(text_.text(type), "."));
}

// The annotated type, else the class of a `new` initialiser.
std::optional<std::string> Walker::variable_declarator_type_name(TSNode declarator) const {
  if (std::optional<std::string> annotated = type_annotation_name(declarator)) return annotated;
  const std::optional<TSNode> value = frame::field_child(declarator, syntax_.value);
  if (!value || syntax_.kind(*value) != Kind::NewExpression) return std::nullopt;
  const std::optional<TSNode> constructor = frame::field_child(*value, syntax_.constructor);
  if (!constructor) return std::nullopt;
  return std::string(simple_type_name(text_.text(*constructor), "."));
}

void Walker::add_bindings(const Frame& at) {
  if (at.kind == Kind::VariableDeclarator) {
    const std::optional<TSNode> name = frame::field_child(at.node, syntax_.name);
    if (name && syntax_.kind(*name) == Kind::Identifier)
      bind(*name, BindingKind::Local, variable_declarator_type_name(at.node));
    return;
  }
  if (!is_function_like(at.kind)) return;
  const std::optional<TSNode> parameters = frame::field_child(at.node, syntax_.parameters);
  if (!parameters) {
    const std::optional<TSNode> parameter = frame::field_child(at.node, syntax_.parameter);
    if (parameter && syntax_.kind(*parameter) == Kind::Identifier) bind(*parameter, BindingKind::Param);
    return;
  }
  for_each_child_node(*parameters, [&](TSNode parameter) {
    switch (syntax_.kind(parameter)) {
      case Kind::RequiredParameter:
      case Kind::OptionalParameter: {
        std::optional<std::string> type_name = type_annotation_name(parameter);
        const std::optional<TSNode> pattern = frame::field_child(parameter, syntax_.pattern);
        // Destructuring, rest and `this` parameters bind nothing.
        if (pattern && syntax_.kind(*pattern) == Kind::Identifier)
          bind(*pattern, BindingKind::Param, std::move(type_name));
        return;
      }
      case Kind::Identifier:
        bind(parameter, BindingKind::Param);
        return;
      default:
        return;
    }
  });
}

frame::WalkResult walk_file(const frame::Input<Syntax>& in, std::string_view module_id_text,
                            const BindingRules* rules) {
  Walker walker(in, module_id_text, rules);
  frame::visit_tree<Frame>(in.root, walker);
  return std::move(walker).take();
}

}  // namespace vornik::extract::ecmascript
