// The one walk of a Rust tree: every node in pre-order, handed to the reference passes and to the
// scope and binding passes.
#include "extract/rust/walker.hpp"

namespace vornik::extract::rust {
namespace {

bool is_macro(Kind kind) { return kind == Kind::MacroInvocation || kind == Kind::MacroDefinition; }

// The passes read a node's field only where it tells a callee, a declared or assigned name or a
// captured type apart (looking it up searches the parent's field map): under a parameter, a
// function or a field, every child's (captured types); a call's callee, whose children also read
// it; a path's or member access's last name; the name of an item, a let or an assignment.
bool needs_field(Kind kind, Kind parent_kind) {
  switch (parent_kind) {
    case Kind::Parameter:
    case Kind::FunctionItem:
    case Kind::FieldDeclaration:
    case Kind::OrderedFieldDeclarationList:
      return true;
    case Kind::CallExpression:
      return kind == Kind::Identifier || kind == Kind::ScopedIdentifier || kind == Kind::FieldExpression;
    case Kind::FieldExpression:
      return kind == Kind::FieldIdentifier;
    case Kind::ScopedIdentifier:
    case Kind::LetDeclaration:
    case Kind::AssignmentExpression:
    case Kind::CompoundAssignmentExpr:
      return kind == Kind::Identifier;
    default:
      return kind == Kind::Identifier && is_named_item(parent_kind);
  }
}

}  // namespace

Frame Walker::visit(TSNode node, frame::FieldOf field_of, const std::vector<Frame>& ancestors) {
  const Frame* parent = ancestors.empty() ? nullptr : &ancestors.back();
  const Frame* grandparent = ancestors.size() < 2 ? nullptr : &ancestors[ancestors.size() - 2];
  Site site{node, syntax_.kind(node)};
  site.in_macro = is_macro(site.kind);
  if (parent != nullptr) {
    if (needs_field(site.kind, parent->kind)) site.field = field_of;
    site.parent = parent->node;
    site.parent_kind = parent->kind;
    site.parent_field = parent->field;
    site.in_macro = site.in_macro || parent->in_macro;
  }
  if (grandparent != nullptr) site.grandparent_kind = grandparent->kind;

  visit_references(site);
  // The scope walk starts at the root's children, inside the Module scope 0.
  const ScopeView view = parent != nullptr ? parent->reach.view_of(node) : ScopeView::ChildrenOnly;
  const ScopeReach reach = visit_scopes(site, view, parent != nullptr ? parent->reach.scope : 0);
  return Frame{node, site.kind, site.field, site.in_macro, reach};
}

Result<frame::WalkResult> walk_file(const Input& in, std::string_view module_id_text, const BindingRules& rules) {
  Walker walker(in, module_id_text, rules);
  frame::visit_tree<Frame>(in.root, walker);
  return walker.take();
}

}  // namespace vornik::extract::rust
