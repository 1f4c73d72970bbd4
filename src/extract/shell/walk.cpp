// Shell calls, reads, writes, function scopes and local bindings from one walk of the tree.
// Every pass keeps its own list, so the result is what running the passes one after another
// gives; the calls come in the order the call query yields them, that of their words.
#include "extract/frame/walk.hpp"
#include "extract/frame/walker.hpp"
#include "extract/shell/passes.hpp"

namespace vornik::extract::shell {

using graph::Reference;

namespace {

using graph::BindingKind;
using graph::RefRole;
using graph::ScopeKind;

/// What a node hands to its children.
struct Frame {
  TSNode node;
  Kind kind = Kind::Other;
  TSFieldId field = 0;          // the field it hangs under in its parent; 0 where none is read
  std::uint64_t scope = 0;      // the scope its children lie in
  bool scope_visible = true;    // reached by the scope walk
  bool scope_owner = false;     // a function scope: only its body is walked on
};

class Walker : public frame::Walker<Syntax> {
 public:
  using frame::Walker<Syntax>::Walker;

  Frame visit(TSNode node, frame::FieldOf field_of, const std::vector<Frame>& ancestors) {
    const Frame* parent = ancestors.empty() ? nullptr : &ancestors.back();
    const Frame* grandparent = ancestors.size() < 2 ? nullptr : &ancestors[ancestors.size() - 2];
    const Kind kind = syntax_.kind(node);
    // The field is looked up only where it is read: a command name's, and below a function.
    const TSFieldId field =
        parent != nullptr && (kind == Kind::CommandName || parent->scope_owner) ? TSFieldId(field_of) : 0;
    Frame self{node, kind, field};
    if (parent != nullptr) self.scope = parent->scope;

    switch (self.kind) {
      case Kind::Word:
        if (parent != nullptr && parent->kind == Kind::CommandName && parent->field == syntax_.name &&
            grandparent != nullptr && grandparent->kind == Kind::Command)
          push_named(out_.calls, node, RefRole::Call);
        break;
      case Kind::VariableName:
        // $name and ${name...}; positional and special parameters have other kinds.
        if (parent != nullptr && (parent->kind == Kind::SimpleExpansion || parent->kind == Kind::Expansion))
          push_named(out_.reads, node, RefRole::Read);
        break;
      case Kind::VariableAssignment:
        // `arr[1]=x` assigns through a subscript: no write.
        if (const std::optional<TSNode> name = assigned_name(node)) push_named(out_.writes, *name, RefRole::Write);
        break;
      case Kind::ForStatement:
        if (const std::optional<TSNode> variable = frame::field_child(node, syntax_.variable)) bind_local(*variable);
        break;
      case Kind::DeclarationCommand:
        // `local x` declares without assigning: only assignments bind.
        for_each_child(node, [&](TSNode child, TSFieldId) {
          if (syntax_.kind(child) != Kind::VariableAssignment) return;
          if (const std::optional<TSNode> name = assigned_name(child)) bind_local(*name);
        });
        break;
      default:
        break;
    }
    // A function leads on to its body only; the body's children lie in the function's scope.
    open_owner_scope(self, field, parent,
                     self.kind == Kind::FunctionDefinition ? std::optional(ScopeKind::Function) : std::nullopt, false);
    return self;
  }

 private:
  std::optional<TSNode> assigned_name(TSNode assignment) const {
    const std::optional<TSNode> name = frame::field_child(assignment, syntax_.name);
    if (!name || syntax_.kind(*name) != Kind::VariableName) return std::nullopt;
    return name;
  }

  void push_named(std::vector<Reference>& refs, TSNode node, RefRole role) {
    const std::string_view name = text_.text(node);
    if (long_enough(name)) push_ref(refs, name, node, path_, role);
  }

  // Bindings live only inside functions: one whose innermost scope is the Module scope is dropped.
  void bind_local(TSNode name) { bind(name, BindingKind::Local, std::nullopt, /*unless_in_module_scope=*/true); }
};

}  // namespace

Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
  return frame::walk_file<Walker, Frame>(in, module_id_text);
}

}  // namespace vornik::extract::shell
