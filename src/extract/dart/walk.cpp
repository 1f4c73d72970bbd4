// The one walk of a Dart tree: every node visited once, in pre-order, by each group of passes.
#include "extract/dart/walk.hpp"

namespace vornik::extract::dart {

Frame Walker::visit(TSNode node, frame::FieldOf field, const std::vector<Frame>& ancestors) {
  Frame self{node, syntax_.kind(node)};
  if (self.kind == Kind::Identifier || self.kind == Kind::MemberExpression) self.field = field;
  const std::size_t depth = ancestors.size();
  const Frame* parent = depth >= 1 ? &ancestors[depth - 1] : nullptr;
  const Frame* grandparent = depth >= 2 ? &ancestors[depth - 2] : nullptr;
  visit_references(self, parent, grandparent);
  visit_scopes(self, parent);
  return self;
}

Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
  return frame::walk_file<Walker, Frame>(in, module_id_text);
}

}  // namespace vornik::extract::dart
