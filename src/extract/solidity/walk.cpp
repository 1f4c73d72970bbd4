// Solidity references, scopes and bindings from one walk of the tree: calls (what the call query
// matches), inheritance, imports, type references, reads, writes, scopes, and parameters and
// local variables.
//
// Every pass keeps its own list, so the result is what running the passes one after another
// over the whole tree gives. A call is recorded at its callee, where the query cursor completes
// the match. Most expressions are wrapped: an identifier used as one is the only child of an
// `expression` node, and the rules look through that wrapper.
#include "extract/frame/child_scopes.hpp"
#include "extract/frame/walk.hpp"
#include "extract/frame/walker.hpp"
#include "extract/solidity/passes.hpp"

namespace vornik::extract::solidity {

using graph::TypeRefContext;

namespace {

using graph::BindingKind;
using graph::RefRole;
using graph::ScopeKind;

/// What a node hands to its children.
struct Frame {
  TSNode node;
  Kind kind = Kind::Other;
  TSFieldId field = 0;  // the field it hangs under in its parent; 0 where no pass reads it
  frame::ChildReach reach{};  // a contract or function passes on only its `body` child
  bool types_below = true;  // the type pass enters the node's children
  std::uint64_t scope = 0;  // the scope its children lie in
};

bool is_function_like(Kind kind) {
  return kind == Kind::FunctionDefinition || kind == Kind::ModifierDefinition ||
         kind == Kind::ConstructorDefinition || kind == Kind::FallbackReceiveDefinition;
}

bool is_container(Kind kind) {
  return kind == Kind::ContractDeclaration || kind == Kind::InterfaceDeclaration || kind == Kind::LibraryDeclaration;
}

// The declarations whose `name` child is no read.
bool names_a_declaration(Kind kind) {
  switch (kind) {
    case Kind::Parameter:
    case Kind::VariableDeclaration:
    case Kind::StateVariableDeclaration:
    case Kind::ConstantVariableDeclaration:
    case Kind::FunctionDefinition:
    case Kind::ModifierDefinition:
    case Kind::ConstructorDefinition:
    case Kind::EventDefinition:
    case Kind::ErrorDeclaration:
    case Kind::StructDeclaration:
    case Kind::EnumDeclaration:
    case Kind::UserDefinedTypeDefinition:
    case Kind::StructFieldAssignment:
      return true;
    default:
      return false;
  }
}

class Walker : public frame::Walker<Syntax> {
 public:
  using frame::Walker<Syntax>::Walker;

  Frame visit(TSNode node, frame::FieldOf field_of, std::vector<Frame>& ancestors) {
    const Kind kind = syntax_.kind(node);
    Frame* parent = ancestors.empty() ? nullptr : &ancestors.back();
    // The field is looked up only where it is read: a member name's (add_call) and an owner's
    // children's.
    const bool reads_field =
        parent != nullptr && ((kind == Kind::Identifier && parent->kind == Kind::MemberExpression) ||
                              parent->reach.scopes == frame::ChildScopes::OnlyBody);
    const TSFieldId field = reads_field ? TSFieldId(field_of) : 0;
    Frame self{node, kind, field};
    if (parent != nullptr) self.scope = parent->scope;

    switch (kind) {
      case Kind::Identifier:
        add_call(node, field, ancestors);
        add_read(node, ancestors);
        if (parent != nullptr && parent->kind == Kind::VariableDeclarationTuple) bind_local(node);
        break;
      case Kind::ContractDeclaration:
      case Kind::InterfaceDeclaration:
        collect_inheritance(node);
        break;
      case Kind::ImportDirective:
        collect_imports(node);
        break;
      case Kind::AssignmentExpression:
      case Kind::AugmentedAssignmentExpression:
        add_write(node);
        break;
      default:
        break;
    }
    add_type_references(self, parent);
    open_scope(self, parent);
    add_bindings(self);
    return self;
  }

 private:
  // --- calls ---------------------------------------------------------------------------------

  // (call_expression (expression (identifier) @callee)) and
  // (call_expression (expression (member_expression property: (identifier) @callee)))
  void add_call(TSNode callee, TSFieldId field, const std::vector<Frame>& ancestors) {
    const std::size_t depth = ancestors.size();
    if (depth < 2) return;
    const Frame& parent = ancestors[depth - 1];
    std::size_t call = 0;
    if (parent.kind == Kind::Expression) {
      call = depth - 2;
    } else if (parent.kind == Kind::MemberExpression && field == syntax_.property && depth >= 3 &&
               ancestors[depth - 2].kind == Kind::Expression) {
      call = depth - 3;
    } else {
      return;
    }
    if (ancestors[call].kind == Kind::CallExpression) push_call(callee);
  }

  // --- inheritance and imports -----------------------------------------------------------------

  void collect_inheritance(TSNode node) {
    for_each_child(node, [&](TSNode child, TSFieldId) {
      if (syntax_.kind(child) != Kind::InheritanceSpecifier) return;
      const std::optional<TSNode> ancestor = frame::field_child(child, syntax_.ancestor);
      if (!ancestor) return;
      push_ref(out_.inheritance, simple_type_name(text_.text(*ancestor), "."), *ancestor, path_,
               RefRole::IsImplementation);
    });
  }

  // Queries and field walks see one field per child, the first the grammar lists for it.
  void collect_imports(TSNode node) {
    for_each_child(node, [&](TSNode child, TSFieldId field) {
      if (field == syntax_.import_name) push_ref(out_.imports, text_.text(child), child, path_, RefRole::Import);
    });
  }

  // --- type references -------------------------------------------------------------------------

  void add_type_references(Frame& self, const Frame* parent) {
    if (parent != nullptr && !parent->types_below) {
      self.types_below = false;
      return;
    }
    const bool in_function = parent != nullptr && is_function_like(parent->kind);
    switch (self.kind) {
      case Kind::Parameter:
        if (const std::optional<TSNode> type = frame::field_child(self.node, syntax_.type))
          type_leaf(*type, TypeRefContext::ParameterType);
        // A function's own parameters are not entered.
        self.types_below = !in_function;
        return;
      case Kind::ReturnTypeDefinition:
        if (!in_function) return;
        for_each_child(self.node, [&](TSNode child, TSFieldId) {
          if (syntax_.kind(child) != Kind::Parameter) return;
          if (const std::optional<TSNode> type = frame::field_child(child, syntax_.type))
            type_leaf(*type, TypeRefContext::ReturnType);
        });
        self.types_below = false;
        return;
      case Kind::StructMember:
        if (const std::optional<TSNode> type = frame::field_child(self.node, syntax_.type))
          type_leaf(*type, TypeRefContext::Field);
        self.types_below = false;
        return;
      case Kind::StateVariableDeclaration:
        if (const std::optional<TSNode> type = frame::field_child(self.node, syntax_.type))
          type_leaf(*type, TypeRefContext::Field);
        return;
      default:
        return;
    }
  }

  // Mapping and array types nest as deep as the file makes them: a work stack in document order.
  void type_leaf(TSNode root, TypeRefContext context) {
    std::vector<TSNode>& stack = type_stack_;
    drain_stack(stack, root, [&](const TSNode& node) {
      switch (syntax_.kind(node)) {
        case Kind::TypeName:
          push_named_children(stack, node);
          break;
        case Kind::UserDefinedType: {
          std::optional<TSNode> last;
          for_each_child(node, [&](TSNode child, TSFieldId) {
            if (syntax_.kind(child) == Kind::Identifier) last = child;
          });
          if (last) push_type_ref(out_.types, text_.text(*last), *last, path_, context);
          break;
        }
        default:
          break;
      }
    });
  }

  // --- reads and writes ------------------------------------------------------------------------

  static bool is_field(TSNode node, TSNode parent, TSFieldId field) {
    const std::optional<TSNode> child = frame::field_child(parent, field);
    return child && ts_node_eq(*child, node);
  }

  void add_read(TSNode node, const std::vector<Frame>& ancestors) {
    if (ancestors.empty()) return;
    const std::string_view name = text_.text(node);
    if (!long_enough(name)) return;
    const Frame& parent = ancestors.back();
    switch (parent.kind) {
      case Kind::ImportDirective:
      case Kind::UserDefinedType:
      case Kind::InheritanceSpecifier:
        return;
      case Kind::TypeName:
        if (is_field(node, parent.node, syntax_.key_identifier) ||
            is_field(node, parent.node, syntax_.value_identifier))
          return;
        break;
      case Kind::Expression:
        if (ancestors.size() >= 2) {
          const Frame& holder = ancestors[ancestors.size() - 2];
          const bool assigned = (holder.kind == Kind::AssignmentExpression ||
                                 holder.kind == Kind::AugmentedAssignmentExpression) &&
                                is_field(parent.node, holder.node, syntax_.left);
          const bool called =
              holder.kind == Kind::CallExpression && is_field(parent.node, holder.node, syntax_.function);
          if (assigned || called) return;
        }
        break;
      case Kind::MemberExpression:
        if (is_field(node, parent.node, syntax_.property)) return;
        break;
      default:
        if (names_a_declaration(parent.kind) && is_field(node, parent.node, syntax_.name)) return;
        break;
    }
    push_ref(out_.reads, name, node, path_, RefRole::Read);
  }

  void add_write(TSNode assignment) {
    std::optional<TSNode> left = frame::field_child(assignment, syntax_.left);
    if (!left) return;
    if (syntax_.kind(*left) == Kind::Expression) {
      if (ts_node_named_child_count(*left) == 0) return;
      left = ts_node_named_child(*left, 0);
    }
    if (syntax_.kind(*left) != Kind::Identifier) return;
    const std::string_view name = text_.text(*left);
    if (long_enough(name)) push_ref(out_.writes, name, *left, path_, RefRole::Write);
  }

  // --- scopes ----------------------------------------------------------------------------------

  void open_scope(Frame& self, Frame* parent) {
    if (parent == nullptr) return;  // the root opens nothing beyond the Module scope
    if (!frame::reach_child(self.reach, self.kind, self.field, parent->reach, owner_parts_)) return;
    ScopeKind kind = ScopeKind::Block;
    if (self.kind == Kind::BlockStatement) {
      kind = ScopeKind::Block;
    } else if (is_container(self.kind)) {
      kind = ScopeKind::Type;
      self.reach.scopes = frame::ChildScopes::OnlyBody;
    } else if (is_function_like(self.kind)) {
      kind = ScopeKind::Function;
      self.reach.scopes = frame::ChildScopes::OnlyBody;
    } else {
      return;
    }
    self.scope = add_scope(parent->scope, self.node, kind);
  }

  // --- bindings --------------------------------------------------------------------------------

  void add_bindings(const Frame& self) {
    if (is_function_like(self.kind)) {
      for_each_child(self.node, [&](TSNode child, TSFieldId) {
        if (syntax_.kind(child) != Kind::Parameter) return;
        const std::optional<TSNode> name = frame::field_child(child, syntax_.name);
        if (!name || ts_node_end_byte(*name) == ts_node_start_byte(*name)) return;
        bind(*name, BindingKind::Param);
      });
      return;
    }
    if (self.kind == Kind::VariableDeclaration) {
      const std::optional<TSNode> name = frame::field_child(self.node, syntax_.name);
      if (name && ts_node_end_byte(*name) > ts_node_start_byte(*name)) bind_local(*name);
    }
  }

  // Locals hold only inside a function or block; that is checked once the scopes are complete.
  void bind_local(TSNode name) {
    bind(name, BindingKind::Local);
    only_in_code_scope();
  }

  const frame::OwnerParts<Kind> owner_parts_{.body = syntax_.body};
  std::vector<TSNode> type_stack_;  // reused by type_leaf
};

}  // namespace

Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
  return frame::walk_file<Walker, Frame>(in, module_id_text);
}

}  // namespace vornik::extract::solidity
