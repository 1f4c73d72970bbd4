// Tree walks without recursion on the C stack, for syntax trees of any depth: the one family of
// walk primitives every front end uses.
//
// Parents are handed down by the walk: ts_node_parent searches down from the root and
// ts_node_child(i) / ts_node_next_sibling scan from the first child, so any of them in a
// loop is quadratic. These helpers use one tree cursor and an explicit stack instead.
#pragma once

#include <tree_sitter/api.h>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "extract/ts.hpp"

namespace vornik::extract {

/// Where a walk stands: a node with its parent and grandparent (null nodes when absent,
/// test with ts_node_is_null) and the field it hangs under in its parent (0 when none).
struct WalkNode {
  TSNode node;
  TSNode parent;
  TSNode grandparent;
  TSFieldId field;
};

/// Visits `root` and every node below it, named and anonymous, in pre-order, each with the
/// context its parent returned. `visit(const WalkNode&, const Context& inherited)` returns the
/// context for the node's children, or none to skip them. The root sees `root_context`.
template <class Context, class Visit>
void walk_with_context(TSNode root, Context root_context, Visit&& visit) {
  ts::Cursor cursor(root);
  std::vector<TSNode> ancestors;     // ancestors.back() is the current node's parent
  std::vector<Context> contexts{std::move(root_context)};  // contexts.back(): what the node inherits
  const TSNode null_node{};
  for (;;) {
    WalkNode at{cursor.node(), ancestors.empty() ? null_node : ancestors.back(),
                ancestors.size() < 2 ? null_node : ancestors[ancestors.size() - 2], cursor.field_id()};
    std::optional<Context> inner = visit(at, contexts.back());
    if (inner && cursor.to_first_child()) {
      ancestors.push_back(at.node);
      contexts.push_back(std::move(*inner));
      continue;
    }
    while (!cursor.to_next_sibling()) {
      if (ancestors.empty() || !cursor.to_parent()) return;
      ancestors.pop_back();
      contexts.pop_back();
    }
  }
}

/// Visits `root` and every node below it in pre-order; `visit(const WalkNode&)` returns
/// whether to walk into the node's children.
template <class Visit>
void walk_preorder(TSNode root, Visit&& visit) {
  struct None {};
  walk_with_context(root, None{}, [&](const WalkNode& at, const None&) -> std::optional<None> {
    if (visit(at)) return None{};
    return std::nullopt;
  });
}

/// Calls `fn(child, field_id)` for each direct child of `node` in order, named and anonymous.
template <class Fn>
void for_each_child(TSNode node, Fn&& fn) {
  ts::ChildCursor cursor(node);
  if (!cursor.to_first_child()) return;
  do {
    fn(cursor.node(), cursor.field_id());
  } while (cursor.to_next_sibling());
}

/// Calls `fn(child)` for each direct child of `node` in order, named and anonymous: for_each_child
/// without the field id, whose lookup searches the parent's field map (at the root, through every
/// hidden node above the child) and costs about as much as the step to the next child.
template <class Fn>
void for_each_child_node(TSNode node, Fn&& fn) {
  ts::ChildCursor cursor(node);
  if (!cursor.to_first_child()) return;
  do {
    fn(cursor.node());
  } while (cursor.to_next_sibling());
}

/// As for_each_child_node, for the named children only.
template <class Fn>
void for_each_named_child_node(TSNode node, Fn&& fn) {
  for_each_child_node(node, [&](TSNode child) {
    if (ts_node_is_named(child)) fn(child);
  });
}

/// Up to this many children a node's children are read by index (ts_node_child): each read
/// steps from the first child again, but a step is light, while every cursor step re-walks the
/// hidden nodes around it. Past it the reads would add up quadratically.
inline constexpr std::uint32_t kChildrenReadByIndex = 16;

/// The first direct child (named or anonymous) for which `pred(child)` holds, or none.
template <class Pred>
std::optional<TSNode> first_child_where(TSNode node, Pred&& pred) {
  if (const std::uint32_t count = ts_node_child_count(node); count <= kChildrenReadByIndex) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const TSNode child = ts_node_child(node, i);
      if (pred(child)) return child;
    }
    return std::nullopt;
  }
  ts::ChildCursor cursor(node);
  if (!cursor.to_first_child()) return std::nullopt;
  do {
    if (pred(cursor.node())) return cursor.node();
  } while (cursor.to_next_sibling());
  return std::nullopt;
}

/// Calls `fn(child, field_id)` for each named direct child of `node` in order.
template <class Fn>
void for_each_named_child(TSNode node, Fn&& fn) {
  for_each_child(node, [&](TSNode child, TSFieldId field) {
    if (ts_node_is_named(child)) fn(child, field);
  });
}

/// Pushes the named direct children of `node` onto `stack` so that they pop in document order.
inline void push_named_children(std::vector<TSNode>& stack, TSNode node) {
  const std::size_t first = stack.size();
  for_each_named_child(node, [&](TSNode child, TSFieldId) { stack.push_back(child); });
  std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
}

/// Runs `visit(item)` for `first` and then for every item pushed onto `stack` meanwhile, the one
/// pushed last first. `stack` is a buffer the caller keeps across calls, so that a walk run for
/// many nodes allocates once.
template <class T, class Visit>
void drain_stack(std::vector<T>& stack, T first, Visit&& visit) {
  stack.clear();
  stack.push_back(std::move(first));
  while (!stack.empty()) {
    const T item = std::move(stack.back());
    stack.pop_back();
    visit(item);
  }
}

/// A depth-first work list that keeps pre-order: the frames pushed by one push_children call
/// pop in document order, and before anything pushed earlier. For walks that visit only some
/// children or hand different state to different children.
///
///   WorkStack<Frame> stack;
///   stack.push({root, 0});
///   while (!stack.empty()) {
///     Frame f = stack.pop();
///     ... stack.push_children(f.node, [&](TSNode child, TSFieldId) { return Frame{child, f.scope}; });
///   }
template <class Frame>
class WorkStack {
 public:
  void push(Frame frame) { frames_.push_back(std::move(frame)); }
  /// Pushes `make(child, field_id)` for every direct child of `node`.
  template <class Make>
  void push_children(TSNode node, Make&& make) {
    const std::size_t first = frames_.size();
    for_each_child(node, [&](TSNode child, TSFieldId field) { frames_.push_back(make(child, field)); });
    std::reverse(frames_.begin() + static_cast<std::ptrdiff_t>(first), frames_.end());
  }
  /// As push_children, skipping the children for which `make` returns none.
  template <class Make>
  void push_children_if(TSNode node, Make&& make) {
    const std::size_t first = frames_.size();
    for_each_child(node, [&](TSNode child, TSFieldId field) {
      if (std::optional<Frame> frame = make(child, field)) frames_.push_back(std::move(*frame));
    });
    std::reverse(frames_.begin() + static_cast<std::ptrdiff_t>(first), frames_.end());
  }
  bool empty() const noexcept { return frames_.empty(); }
  Frame pop() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    return frame;
  }

 private:
  std::vector<Frame> frames_;
};

}  // namespace vornik::extract

namespace vornik::extract::frame {

/// The field the node a walk stands at hangs under in its parent (0 when none), looked up when
/// asked: a visit taking a TSFieldId gets it at once, one taking a FieldOf only where it needs it.
class FieldOf {
 public:
  explicit FieldOf(const ts::Cursor& cursor) noexcept : cursor_(&cursor) {}
  operator TSFieldId() const noexcept { return cursor_->field_id(); }

 private:
  const ts::Cursor* cursor_;
};

/// A frame type declaring `static constexpr bool kSeesAnonymousLeaves = true` has walk_frames
/// visit anonymous leaves too: for passes that take a node by its kind's name, where a keyword
/// token can bear the name of a node kind.
template <class Frame>
concept SeesAnonymousLeaves = requires { requires Frame::kSeesAnonymousLeaves; };

/// A frame type with a member `bool skip_children` has walk_frames leave the children of a node
/// whose frame sets it unvisited: for subtrees no pass looks into.
template <class Frame>
concept SkipsChildren = requires(const Frame& frame) {
  { frame.skip_children } -> std::convertible_to<bool>;
};

/// Visits every node under `root` (the root included) in pre-order with one tree cursor and no
/// recursion, except anonymous leaves (punctuation and keywords), which no pass looks at on its
/// own; a pass that needs one asks its parent for it, names it in `visits_leaf(TSNode)`, or its
/// frame sees them all (above). `visit(TSNode node, FieldOf field, std::vector<Frame>& ancestors)`
/// returns the node's own frame; `ancestors.back()` is the parent's frame (the list is empty at
/// the root) and may be changed, e.g. to note what an earlier sibling was. `field` is the field
/// the node hangs under in its parent, 0 when none (a visit may take it as a TSFieldId); a FieldOf
/// is valid during the call only.
template <class Frame, class Visit, class VisitsLeaf>
void walk_frames(TSNode root, Visit&& visit, VisitsLeaf&& visits_leaf) {
  ts::Cursor cursor(root);
  std::vector<Frame> ancestors;
  for (;;) {
    const TSNode node = cursor.node();
    if (SeesAnonymousLeaves<Frame> || ts_node_is_named(node) || ts_node_child_count(node) > 0 || visits_leaf(node)) {
      Frame frame = visit(node, FieldOf(cursor), ancestors);
      bool descend = true;
      if constexpr (SkipsChildren<Frame>) descend = !frame.skip_children;
      if (descend && cursor.to_first_child()) {
        ancestors.push_back(std::move(frame));
        continue;
      }
    }
    while (!cursor.to_next_sibling()) {
      if (ancestors.empty() || !cursor.to_parent()) return;
      ancestors.pop_back();
    }
  }
}

template <class Frame, class Visit>
void walk_frames(TSNode root, Visit&& visit) {
  walk_frames<Frame>(root, std::forward<Visit>(visit), [](TSNode) { return false; });
}

}  // namespace vornik::extract::frame
