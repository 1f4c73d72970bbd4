// PHP calls, inheritance, imports, type references, reads, writes, scopes and local bindings
// from one walk of the tree.
//
// Every pass keeps its own list, so the result is what running the passes one after another
// over the whole tree gives. A call is recorded where the query cursor completes its match: at
// the callee, so calls come in the callees' document order.
#include <algorithm>
#include <utility>

#include "extract/frame/walk.hpp"
#include "extract/frame/walker.hpp"
#include "extract/php/passes.hpp"
#include "extract/ts.hpp"

namespace vornik::extract::php {

using graph::Reference;
using graph::TypeRefContext;

namespace {

using graph::BindingKind;
using graph::RefRole;
using graph::ScopeKind;

/// What a node hands to its children.
struct Frame {
  TSNode node;
  Kind kind = Kind::Other;
  std::uint64_t scope = 0;        // the scope its children lie in
  bool scope_visible = true;      // reached by the scope walk
  bool body_only = false;         // opened a scope whose owner walks on with its body only
  bool in_variable = false;       // the node or an ancestor is a variable_name
  std::uint32_t named_seen = 0;   // a foreach: named children visited so far
};

bool is_function(Kind kind) {
  return kind == Kind::FunctionDefinition || kind == Kind::MethodDeclaration || kind == Kind::AnonymousFunction ||
         kind == Kind::ArrowFunction;
}

bool is_parameter(Kind kind) {
  return kind == Kind::SimpleParameter || kind == Kind::VariadicParameter || kind == Kind::PropertyPromotionParameter;
}

class Walker : public frame::Walker<Syntax> {
 public:
  Walker(const frame::Input<Syntax>& in, std::string_view module_id_text)
      : frame::Walker<Syntax>(in, module_id_text), list_cursor_(in.root), child_cursor_(in.root) {}

  // The field is looked up only for a name, a variable and a child of a body-only owner.
  Frame visit(TSNode node, frame::FieldOf field_of, std::vector<Frame>& ancestors) {
    Frame* parent = ancestors.empty() ? nullptr : &ancestors.back();
    Frame self{node, syntax_.kind(node)};
    bool first_named = false;
    if (parent != nullptr) {
      self.in_variable = parent->in_variable || parent->kind == Kind::VariableName;
      // Only a foreach's reads ask which named child came first.
      if (parent->kind == Kind::ForeachStatement && ts_node_is_named(node)) first_named = parent->named_seen++ == 0;
    }

    switch (self.kind) {
      case Kind::Name:
        if (parent == nullptr) break;
        if (parent->kind == Kind::FunctionCallExpression && field_of == syntax_.function) add_call(node, std::nullopt);
        if (parent->kind == Kind::MemberCallExpression && field_of == syntax_.name) add_call(node, parent->node);
        break;
      case Kind::ClassDeclaration:
      case Kind::InterfaceDeclaration:
        add_inheritance(node);
        break;
      case Kind::NamespaceUseClause:
        add_import(node);
        break;
      case Kind::SimpleParameter:
      case Kind::PropertyPromotionParameter:
        add_type(node, syntax_.type, TypeRefContext::ParameterType);
        break;
      case Kind::PropertyDeclaration:
        add_type(node, syntax_.type, TypeRefContext::Field);
        break;
      case Kind::VariableName:
        if (!self.in_variable) add_read(node, field_of, parent, first_named);
        break;
      case Kind::AssignmentExpression:
        add_assignment(node);
        break;
      case Kind::ForeachStatement:
        collect_foreach_vars(node);
        break;
      default:
        break;
    }
    if (self.kind == Kind::FunctionDefinition || self.kind == Kind::MethodDeclaration)
      add_type(node, syntax_.return_type, TypeRefContext::ReturnType);
    if (is_function(self.kind)) collect_params(node);
    open_scope(self, parent != nullptr && parent->body_only ? TSFieldId(field_of) : 0, parent);
    return self;
  }

 private:
  // --- looking at children ---------------------------------------------------------------------
  //
  // Direct children are read with cursors kept for the whole walk, since a new tree cursor
  // allocates: list_cursor_ for a list being gone through, child_cursor_ for lookups inside it.
  // A child's field is looked up only by a callback that reads it.

  template <class Fn>
  static void each_child(ts::Cursor& cursor, TSNode node, Fn&& fn) {
    cursor.reset(node);
    if (!cursor.to_first_child()) return;
    do {
      fn(cursor.node(), frame::FieldOf(cursor));
    } while (cursor.to_next_sibling());
  }

  std::optional<TSNode> first_child(TSNode node, Kind kind) const {
    return frame::first_child_of_kind(syntax_.kinds, node, kind);
  }

  /// Pushes the named children of `node` so that they pop in document order.
  void push_named_children(std::vector<TSNode>& stack, TSNode node) {
    const std::size_t first = stack.size();
    each_child(child_cursor_, node, [&](TSNode child, frame::FieldOf) {
      if (ts_node_is_named(child)) stack.push_back(child);
    });
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
  }

  /// A variable's name without '$': its `name` child's text, else its text without leading '$'.
  std::string_view bare_name(TSNode variable) {
    if (const std::optional<TSNode> name = first_child(variable, Kind::Name)) return text_.text(*name);
    std::string_view whole = text_.text(variable);
    while (whole.starts_with('$')) whole.remove_prefix(1);
    return whole;
  }

  // --- calls -----------------------------------------------------------------------------------

  // `member_call` is the member call whose method name the callee is; none for a function call.
  // A plain variable as the object qualifies the call by its name, `$this` flags it instead.
  void add_call(TSNode callee, std::optional<TSNode> member_call) {
    if (!push_call(callee) || !member_call) return;
    const std::optional<TSNode> object = frame::field_child(*member_call, syntax_.object);
    if (!object || syntax_.kind(*object) != Kind::VariableName) return;
    Reference& call = out_.calls.back();
    if (const std::optional<TSNode> receiver = first_child(*object, Kind::Name)) {
      if (const std::optional<std::string_view> qualifier = valid_text(*receiver)) call.qualifier = std::string(*qualifier);
    }
    if (valid_text(*object) == kSelfReceiver) {
      call.self_receiver = true;
      call.qualifier.reset();
    }
  }

  std::optional<std::string_view> valid_text(TSNode node) const { return node_text_if_valid(node, source_); }

  // --- inheritance, imports and types -----------------------------------------------------------

  static bool is_class_name(Kind kind) {
    return kind == Kind::Name || kind == Kind::QualifiedName || kind == Kind::RelativeName;
  }

  void add_inheritance(TSNode node) {
    each_child(list_cursor_, node, [&](TSNode clause, frame::FieldOf) {
      const Kind kind = syntax_.kind(clause);
      if (kind != Kind::BaseClause && kind != Kind::ClassInterfaceClause) return;
      each_child(child_cursor_, clause, [&](TSNode base, frame::FieldOf) {
        if (is_class_name(syntax_.kind(base)))
          push_ref(out_.inheritance, simple_name(text_.text(base)), base, path_, RefRole::IsImplementation);
      });
    });
  }

  void add_import(TSNode clause) {
    std::optional<TSNode> name;
    each_child(child_cursor_, clause, [&](TSNode child, frame::FieldOf) {
      const Kind kind = syntax_.kind(child);
      if (!name && (kind == Kind::Name || kind == Kind::QualifiedName)) name = child;
    });
    if (name) push_ref(out_.imports, simple_name(text_.text(*name)), *name, path_, RefRole::Import);
  }

  void add_type(TSNode node, TSFieldId field, TypeRefContext context) {
    if (const std::optional<TSNode> type = frame::field_child(node, field)) type_leaf(*type, context);
  }

  // Composite types nest as the file makes them: a work stack in document order.
  void type_leaf(TSNode root, TypeRefContext context) {
    std::vector<TSNode>& stack = type_stack_;
    drain_stack(stack, root, [&](const TSNode& node) {
      switch (syntax_.kind(node)) {
        case Kind::Name:
          push_type_ref(out_.types, text_.text(node), node, path_, context);
          break;
        case Kind::QualifiedName:
        case Kind::RelativeName:
          // A qualified name holds no '<': its simple name is the part after the last '\'.
          push_type_ref(out_.types, simple_name(text_.text(node)), node, path_, context);
          break;
        case Kind::NamedType:
        case Kind::OptionalType:
        case Kind::UnionType:
        case Kind::IntersectionType:
          push_named_children(stack, node);
          break;
        default:
          break;
      }
    });
  }

  // --- reads and writes ------------------------------------------------------------------------

  void add_read(TSNode node, frame::FieldOf field_of, const Frame* parent, bool first_named) {
    const std::string_view name = bare_name(node);
    if (!long_enough(name)) return;
    if (parent != nullptr) {
      const TSFieldId field = field_of;
      if (is_parameter(parent->kind) && field == syntax_.name) return;
      if (parent->kind == Kind::AssignmentExpression && field == syntax_.left) return;
      // Only the iterated value and the body are read; the loop variables are bound.
      if (parent->kind == Kind::ForeachStatement && !first_named && field != syntax_.body) return;
    }
    push_ref(out_.reads, name, node, path_, RefRole::Read);
  }

  // A write of the variable on the left, and its binding when the assignment lies in a function
  // or block.
  void add_assignment(TSNode node) {
    const std::optional<TSNode> left = frame::field_child(node, syntax_.left);
    if (!left || syntax_.kind(*left) != Kind::VariableName) return;
    const std::string_view name = bare_name(*left);
    if (long_enough(name)) push_ref(out_.writes, name, *left, path_, RefRole::Write);
    bind(name, *left, BindingKind::Local, std::nullopt, true);
  }

  // --- scopes ----------------------------------------------------------------------------------

  // Named functions, methods, types and braced namespaces walk on with their body's children
  // only: that body opens no Block scope of its own. An arrow function walks on with everything.
  void open_scope(Frame& self, TSFieldId field, const Frame* parent) {
    if (parent == nullptr) return;  // the root: the Module scope is already there
    self.scope = parent->scope;
    self.scope_visible = parent->scope_visible && (!parent->body_only || field == syntax_.body);
    if (!self.scope_visible) return;
    const bool body_of_owner = parent->body_only && field == syntax_.body;
    std::optional<ScopeKind> kind;
    switch (self.kind) {
      case Kind::ArrowFunction:
        kind = ScopeKind::Function;
        break;
      case Kind::FunctionDefinition:
      case Kind::MethodDeclaration:
      case Kind::AnonymousFunction:
        kind = ScopeKind::Function;
        self.body_only = true;
        break;
      case Kind::ClassDeclaration:
      case Kind::TraitDeclaration:
      case Kind::InterfaceDeclaration:
      case Kind::EnumDeclaration:
        kind = ScopeKind::Type;
        self.body_only = true;
        break;
      case Kind::NamespaceDefinition:
        if (!frame::field_child(self.node, syntax_.body)) return;
        kind = ScopeKind::Type;
        self.body_only = true;
        break;
      case Kind::CompoundStatement:
        if (body_of_owner) return;
        kind = ScopeKind::Block;
        break;
      default:
        return;
    }
    self.scope = add_scope(parent->scope, self.node, *kind);
  }

  // --- bindings --------------------------------------------------------------------------------

  // Foreach variables and assigned variables bind only inside a function or a block; at the top
  // level, in a namespace body or a type body they bind nothing.
  void bind(std::string_view name, TSNode at, BindingKind kind, std::optional<std::string> type_name,
            bool needs_function_scope) {
    if (name.empty()) return;
    out_.bindings.push_back(
        frame::PendingBinding{std::string(name), ts_node_start_byte(at), kind, std::move(type_name), false});
    if (needs_function_scope) only_in_code_scope();
  }

  void collect_params(TSNode function) {
    const std::optional<TSNode> parameters = frame::field_child(function, syntax_.parameters);
    if (!parameters) return;
    each_child(list_cursor_, *parameters, [&](TSNode parameter, frame::FieldOf) {
      if (!ts_node_is_named(parameter) || !is_parameter(syntax_.kind(parameter))) return;
      std::optional<TSNode> name = frame::field_child(parameter, syntax_.name);
      if (name && syntax_.kind(*name) == Kind::ByRef)
        name = first_child(*name, Kind::VariableName);
      if (!name || syntax_.kind(*name) != Kind::VariableName) return;
      std::optional<std::string> type_name;
      if (const std::optional<TSNode> type = frame::field_child(parameter, syntax_.type))
        type_name = std::string(simple_name(text_.text(*type)));
      bind(bare_name(*name), *name, BindingKind::Param, std::move(type_name), false);
    });
  }

  // The loop variables: every named child after the iterated value, the body left out. Lists
  // and pairs give each variable inside them, however deep.
  void collect_foreach_vars(TSNode statement) {
    std::vector<TSNode>& stack = var_stack_;
    bool first = true;
    each_child(list_cursor_, statement, [&](TSNode child, frame::FieldOf field) {
      if (!ts_node_is_named(child) || field == syntax_.body) return;
      if (std::exchange(first, false)) return;
      drain_stack(stack, child, [&](const TSNode& node) {
        if (syntax_.kind(node) == Kind::VariableName) {
          bind(bare_name(node), node, BindingKind::Local, std::nullopt, true);
          return;
        }
        push_named_children(stack, node);
      });
    });
  }

  ts::Cursor list_cursor_, child_cursor_;
  std::vector<TSNode> type_stack_, var_stack_;  // work stacks of type_leaf and collect_foreach_vars
};

}  // namespace

Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
  return frame::walk_file<Walker, Frame>(in, module_id_text);
}

}  // namespace vornik::extract::php
