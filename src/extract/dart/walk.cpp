// The one walk of a Dart tree: every node visited once, in pre-order, by each group of passes.
#include "extract/dart/walk.hpp"

namespace vornik::extract::dart {

Result<WalkResult> walk_file(TSNode root, const Syntax& syntax, const frame::SourceText& text, std::string_view path,
                             std::uint64_t source_len, std::string_view module_id_text) {
  ReferencePasses references(syntax, text, path, module_id_text);
  ScopePasses scopes(syntax, text, source_len);
  frame::walk_frames<Frame>(root, [&](TSNode node, TSFieldId field, std::vector<Frame>& ancestors) {
    Frame self{node, syntax.kind(node), field};
    const std::size_t depth = ancestors.size();
    const Frame* parent = depth >= 1 ? &ancestors[depth - 1] : nullptr;
    const Frame* grandparent = depth >= 2 ? &ancestors[depth - 2] : nullptr;
    references.visit(self, parent, grandparent);
    scopes.visit(self, parent);
    return self;
  });
  if (references.too_much_qualifier_text()) return std::unexpected(frame::too_much_qualifier_text(path));
  WalkResult out;
  references.take(out);
  scopes.take(out);
  return out;
}

}  // namespace vornik::extract::dart
