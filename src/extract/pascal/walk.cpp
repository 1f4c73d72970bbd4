// Pascal references, scopes and parameter bindings from one walk of the tree: calls with their
// qualifiers (what the call query matches), inheritance, `uses` imports, type references, reads,
// writes, scopes, and parameters.
//
// Every pass keeps its own list, so the result is what running the passes one after another
// over the whole tree gives. A call is recorded at its callee, where the query cursor completes
// the match. A child "under a field" is one the tree cursor reports under it, as queries see it.
#include <array>

#include "extract/frame/child_scopes.hpp"
#include "extract/frame/walk.hpp"
#include "extract/frame/walker.hpp"
#include "extract/pascal/passes.hpp"

namespace vornik::extract::pascal {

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
  frame::ChildReach reach{};  // a procedure passes on only its `body` child
  bool in_uses = false;  // the import pass does not enter a `uses` clause
  std::uint64_t scope = 0;
  std::optional<std::string_view> qualifier{};  // exprDot: the text of its left-hand identifier
  // The child under the one field the passes ask this kind of node for, once looked up
  // (cached_field_child): several children may ask.
  std::optional<TSNode> field_child{};
  bool field_child_known = false;
};

class Walker : public frame::Walker<Syntax> {
 public:
  using frame::Walker<Syntax>::Walker;

  Frame visit(TSNode node, frame::FieldOf field_of, std::vector<Frame>& ancestors) {
    const Kind kind = syntax_.kind(node);
    Frame* parent = ancestors.empty() ? nullptr : &ancestors.back();
    // The field is looked up only where it is read: an identifier's under a parent whose rules
    // ask for it, a dotted expression's (for the call below it) and a procedure's children's.
    const bool reads_field = (kind == Kind::Identifier && parent != nullptr && identifier_field_matters(parent->kind)) ||
                             kind == Kind::ExprDot ||
                             (parent != nullptr && parent->reach.scopes == frame::ChildScopes::OnlyBody);
    const TSFieldId field = parent != nullptr && reads_field ? TSFieldId(field_of) : 0;
    Frame self{node, kind, field};
    if (parent != nullptr) {
      self.scope = parent->scope;
      self.in_uses = parent->in_uses;
    }

    switch (kind) {
      case Kind::Identifier:
        add_call(node, field, ancestors);
        add_read(node, field, parent);
        break;
      case Kind::DeclClass:
      case Kind::DeclIntf:
        collect_inheritance(node);
        break;
      case Kind::DeclUses:
        if (!self.in_uses) collect_imports(node);
        self.in_uses = true;
        break;
      case Kind::Assignment:
        add_write(self);
        break;
      case Kind::DeclArg:
        bind_parameters(node);
        break;
      default:
        break;
    }
    add_type_references(node, kind);
    open_scope(self, parent);
    return self;
  }

 private:
  // Whether add_call or add_read asks for the field of an identifier under a `parent`.
  static bool identifier_field_matters(Kind parent) {
    switch (parent) {
      case Kind::ExprDot:
      case Kind::ExprCall:
      case Kind::DeclVar:
      case Kind::DeclArg:
      case Kind::DeclConst:
      case Kind::DeclField:
        return true;
      default:
        return false;
    }
  }

  // --- calls ---------------------------------------------------------------------------------

  // (exprCall entity: (identifier) @callee) and
  // (exprCall entity: (exprDot lhs: (identifier) @qualifier rhs: (identifier) @callee))
  void add_call(TSNode node, TSFieldId field, std::vector<Frame>& ancestors) {
    const std::size_t depth = ancestors.size();
    if (depth == 0) return;
    Frame& parent = ancestors[depth - 1];
    if (parent.kind == Kind::ExprDot && field == syntax_.lhs) {
      if (!parent.qualifier) parent.qualifier = text_.text(node);
      return;
    }
    std::optional<std::string_view> qualifier;
    if (parent.kind == Kind::ExprCall && field == syntax_.entity) {
    } else if (parent.kind == Kind::ExprDot && field == syntax_.rhs && parent.qualifier && depth >= 2 &&
               parent.field == syntax_.entity && ancestors[depth - 2].kind == Kind::ExprCall) {
      qualifier = parent.qualifier;
    } else {
      return;
    }
    if (push_call(node) && qualifier) out_.calls.back().qualifier = std::string(*qualifier);
  }

  // --- inheritance and imports -----------------------------------------------------------------

  void collect_inheritance(TSNode node) {
    for_each_child(node, [&](TSNode parent_type, TSFieldId) {
      if (syntax_.kind(parent_type) != Kind::Typeref) return;
      for_each_child(parent_type, [&](TSNode name, TSFieldId) {
        if (syntax_.kind(name) == Kind::Identifier)
          push_ref(out_.inheritance, text_.text(name), name, path_, RefRole::IsImplementation);
      });
    });
  }

  // Each part of a dotted unit name is an import of its own.
  void collect_imports(TSNode uses) {
    for_each_child(uses, [&](TSNode module_name, TSFieldId) {
      if (syntax_.kind(module_name) != Kind::ModuleName) return;
      for_each_child(module_name, [&](TSNode part, TSFieldId) {
        if (syntax_.kind(part) != Kind::Identifier) return;
        const std::string_view name = text_.text(part);
        push_import_ref(out_.imports, name, part, path_, module_id_text_, name);
      });
    });
  }

  // --- type references -------------------------------------------------------------------------

  void add_type_references(TSNode node, Kind kind) {
    if (const std::optional<frame::DeclaredType> type = frame::declared_type(node, kind, type_fields_))
      type_leaf(type->node, type->context);
  }

  void type_leaf(TSNode root, TypeRefContext context) {
    std::vector<TSNode>& stack = type_stack_;
    drain_stack(stack, root, [&](const TSNode& node) {
      switch (syntax_.kind(node)) {
        case Kind::Identifier:
          push_type_ref(out_.types, text_.text(node), node, path_, context);
          break;
        case Kind::Typeref:
          for_each_child(node, [&](TSNode part, TSFieldId) {
            if (syntax_.kind(part) == Kind::Identifier)
              push_type_ref(out_.types, text_.text(part), part, path_, context);
          });
          break;
        case Kind::Type:
          push_named_children(stack, node);
          break;
        default:
          push_type_ref(out_.types, simple_type_name(text_.text(node), "."), node, path_, context);
          break;
      }
    });
  }

  // --- reads and writes ------------------------------------------------------------------------

  static std::optional<TSNode> cached_field_child(Frame& frame, TSFieldId field) {
    if (!frame.field_child_known) {
      frame.field_child = frame::field_child(frame.node, field);
      frame.field_child_known = true;
    }
    return frame.field_child;
  }

  // Whether `node` is the child under `field` of `parent`, the one field asked of its kind.
  static bool is_field(TSNode node, Frame& parent, TSFieldId field) {
    const std::optional<TSNode> child = cached_field_child(parent, field);
    return child && ts_node_eq(*child, node);
  }

  void add_read(TSNode node, TSFieldId field, Frame* parent) {
    if (parent == nullptr) return;
    const std::string_view name = text_.text(node);
    if (!long_enough(name)) return;
    switch (parent->kind) {
      case Kind::Type:
      case Kind::Typeref:
      case Kind::DeclUses:
      case Kind::ModuleName:
        return;
      case Kind::VarAssignDef:  // Delphi's inline `var X := 5` and `var X: T := 5` ...
      case Kind::VarDef:        // ... and `var X: T;` among the statements declare X
        return;
      case Kind::ExprDot:
        if (is_field(node, *parent, syntax_.rhs)) return;
        break;
      case Kind::ExprCall:
        if (is_field(node, *parent, syntax_.entity)) return;
        break;
      case Kind::Assignment:
        if (is_field(node, *parent, syntax_.lhs)) return;
        break;
      case Kind::DeclProc:
      case Kind::DeclType:
      case Kind::DeclLabel:
      case Kind::DeclEnumValue:
        if (is_field(node, *parent, syntax_.name)) return;
        break;
      case Kind::DeclVar:
      case Kind::DeclArg:
      case Kind::DeclConst:
      case Kind::DeclField:
        // Any of several names: `A, B: Integer`.
        if (field == syntax_.name) return;
        break;
      default:
        break;
    }
    push_ref(out_.reads, name, node, path_, RefRole::Read);
  }

  void add_write(Frame& assignment) {
    const std::optional<TSNode> target = cached_field_child(assignment, syntax_.lhs);
    if (!target || syntax_.kind(*target) != Kind::Identifier) return;
    const std::string_view name = text_.text(*target);
    if (long_enough(name)) push_ref(out_.writes, name, *target, path_, RefRole::Write);
  }

  // --- scopes ----------------------------------------------------------------------------------

  // A unit or program file gets a second Module scope, over its unit or program node.
  void open_scope(Frame& self, Frame* parent) {
    if (parent == nullptr) return;  // the root opens nothing beyond the Module scope
    if (!frame::reach_child(self.reach, self.kind, self.field, parent->reach, owner_parts_)) return;
    ScopeKind kind = ScopeKind::Module;
    switch (self.kind) {
      case Kind::Unit:
      case Kind::Program:
        kind = ScopeKind::Module;
        break;
      case Kind::Block:
        kind = ScopeKind::Block;
        break;
      case Kind::DefProc:
        kind = ScopeKind::Function;
        self.reach.scopes = frame::ChildScopes::OnlyBody;
        break;
      case Kind::DeclClass:
      case Kind::DeclIntf:
        kind = ScopeKind::Type;
        break;
      default:
        return;
    }
    self.scope = add_scope(parent->scope, self.node, kind);
  }

  // --- bindings --------------------------------------------------------------------------------

  // Parameters bind in their innermost scope, except in the Module scope of the whole source.
  void bind_parameters(TSNode argument) {
    for_each_child(argument, [&](TSNode name, TSFieldId field) {
      if (field != syntax_.name) return;
      if (long_enough(text_.text(name))) bind(name, BindingKind::Param, std::nullopt, /*unless_in_module_scope=*/true);
    });
  }

  const frame::OwnerParts<Kind> owner_parts_{.body = syntax_.body};
  const std::array<frame::TypeField<Kind>, 3> type_fields_{{
      {Kind::DeclArg, syntax_.type, TypeRefContext::ParameterType},
      {Kind::DeclProc, syntax_.type, TypeRefContext::ReturnType},
      {Kind::DeclField, syntax_.type, TypeRefContext::Field},
  }};
  std::vector<TSNode> type_stack_;  // reused by type_leaf
};

}  // namespace

Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
  return frame::walk_file<Walker, Frame>(in, module_id_text);
}

}  // namespace vornik::extract::pascal
