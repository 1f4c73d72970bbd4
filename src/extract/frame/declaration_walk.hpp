// What the declaration walks of front ends with nested types share: the items left to look at,
// in document order on a work stack (types nest as deep as the file makes them), and the
// descriptor path, the namespaces and then the types around the item at hand, cut back to each
// item's depth so only the symbols themselves copy it.
//
// A walk derives from DeclarationWalk<Syntax, Item>, where `Item` holds at least `TSNode node`
// and `std::size_t depth` (the path's length where the item was found), and either runs
// walk_from_root with its visit or seeds the stack with push_children and runs `drain`.
#pragma once

#include <tree_sitter/api.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "extract/frame/budgets.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/frame/namespaces.hpp"
#include "extract/frame/walk.hpp"
#include "extract/support.hpp"

namespace vornik::extract::frame {

template <class Syntax, class Item>
class DeclarationWalk {
 public:
  DeclarationWalk(const Input<Syntax>& in, std::span<const std::string> namespaces, std::vector<graph::Symbol>& symbols)
      : syntax_(in.syntax), text_(in.text), ctx_(in.ctx), path_(namespace_descriptors(namespaces)), symbols_(symbols) {}

 protected:
  /// Pushes `make(child)` for every direct child of `container`; they are looked at in document
  /// order, before anything pushed earlier.
  template <class Make>
  void push_children(TSNode container, Make&& make) {
    stack_.push_children(container, [&](TSNode child, TSFieldId) { return make(child); });
  }

  /// Looks at the root's children, each at the top of the path as `Item{child, depth}` (the
  /// item's other members at their defaults), and at everything their visits push, as `drain`.
  template <class Visit>
  Result<void> walk_from_root(TSNode root, Visit&& visit) {
    push_children(root, [&](TSNode child) { return Item{child, path_.size()}; });
    return drain(std::forward<Visit>(visit));
  }

  /// Looks at the items in document order, each with the path cut back to its depth, until
  /// `visit(item)` returns false: then the symbols went past the per-file limit on descriptors.
  template <class Visit>
  Result<void> drain(Visit&& visit) {
    while (!stack_.empty()) {
      const Item item = stack_.pop();
      path_.erase(path_.begin() + static_cast<std::ptrdiff_t>(item.depth), path_.end());
      if (!visit(item)) return std::unexpected(too_many_descriptors(ctx_.path));
    }
    return {};
  }

  /// The identifier of a symbol under the path: the path followed by `own`.
  std::vector<symbol::Descriptor> under_path(symbol::Descriptor own) const {
    return descriptors_under(path_, std::move(own));
  }

  /// Appends a symbol under the path; false, and nothing appended, once the file's identifiers
  /// would hold more than kMaxDescriptorsPerFile descriptors.
  bool add_symbol(TSNode node, std::string name, graph::SymbolKind kind, graph::Visibility visibility,
                  symbol::Descriptor own, std::string signature) {
    descriptors_made_ += path_.size() + 1;
    if (descriptors_made_ > kMaxDescriptorsPerFile) return false;
    symbols_.push_back(
        make_symbol(ctx_, node, std::move(name), kind, visibility, under_path(std::move(own)), std::move(signature)));
    return true;
  }

  const Syntax& syntax_;
  const SourceText& text_;
  const ExtractContext& ctx_;
  std::vector<symbol::Descriptor> path_;  // the namespaces, then the types around the item at hand
  std::vector<graph::Symbol>& symbols_;

 private:
  WorkStack<Item> stack_;
  std::uint64_t descriptors_made_ = 0;
};

}  // namespace vornik::extract::frame
