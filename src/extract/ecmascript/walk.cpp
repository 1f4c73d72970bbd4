// The one pre-order walk that feeds every reference, scope and binding pass of the
// TypeScript/JavaScript front end: a tree cursor and an explicit stack of the ancestors, so a
// tree of any depth is walked without recursion.

#include "extract/ecmascript/passes.hpp"

namespace vornik::extract::ecmascript {

WalkResult walk_file(TSNode root, const WalkInput& in) {
  ReferenceCollector references(in, root);
  ScopeCollector scopes(in, root, in.source.size());

  // stack.back() is the parent of the cursor's node; the root hands scope 0 to its children.
  std::vector<Frame> stack{Frame{root, in.syntax.kind(root), 0, ScopeMode::Inherit, 0}};
  references.visit(stack.front(), nullptr, nullptr);
  scopes.visit_bindings(stack.front());
  ts::Cursor cursor(root);
  bool more = cursor.to_first_child();
  while (more) {
    const Frame& parent = stack.back();
    Frame at{cursor.node(), Kind::Other, 0, ScopeMode::Off, 0};
    if (ts_node_is_named(at.node)) {
      at.kind = in.syntax.named_kind(at.node);
      at.field = cursor.field_id();
      scopes.visit_scope(at, parent);
      references.visit(at, &parent, stack.size() >= 2 ? &stack[stack.size() - 2] : nullptr);
      scopes.visit_bindings(at);
    } else {
      scopes.visit_scope(at, parent);  // tokens add nothing; only their (rare) children need a scope
    }
    // Nothing inside a string literal is collected: its quotes and fragments need no visit.
    if (at.kind != Kind::String && cursor.to_first_child()) {
      stack.push_back(at);
      continue;
    }
    while (!cursor.to_next_sibling()) {
      if (stack.size() == 1 || !cursor.to_parent()) {
        more = false;
        break;
      }
      stack.pop_back();
    }
  }
  return WalkResult{std::move(references.lists).joined(), std::move(scopes.scopes), std::move(scopes.bindings)};
}

}  // namespace vornik::extract::ecmascript
