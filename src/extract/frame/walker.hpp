// What every front end's walker has: the input it reads, the lists it fills (starting with the
// Module scope), the minimum name length of calls, reads and writes, the scopes it opens, the
// local bindings it makes, and the walk that drives it.
//
// A walker derives from Walker<Syntax> and provides `Frame visit(TSNode node, TSFieldId field,
// std::vector<Frame>& ancestors)` (or takes a FieldOf, to look the field up only where it needs
// it); visit_tree runs it over the tree with walk_frames. Calls are static: the visit is a
// template argument, never a virtual function.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "extract/frame/front_end.hpp"
#include "extract/frame/kinds.hpp"
#include "extract/frame/walk.hpp"

namespace vornik::extract::frame {

/// Calls, reads and writes of names shorter than this are not recorded.
inline constexpr std::size_t kMinNameBytes = 3;

template <class Syntax>
class Walker {
 public:
  explicit Walker(const Input<Syntax>& in, std::string_view module_id_text = {})
      : syntax_(in.syntax), text_(in.text), source_(in.source()), path_(in.path()), module_id_text_(module_id_text) {
    out_.scopes.push_back(Scope{std::nullopt, graph::ByteSpan{0, in.source().size()}, graph::ScopeKind::Module});
  }

 protected:
  static bool long_enough(std::string_view name) { return name.size() >= kMinNameBytes; }

  /// Appends a scope over `node` under `parent` and returns its index.
  std::uint64_t add_scope(std::uint64_t parent, TSNode node, graph::ScopeKind kind) {
    out_.scopes.push_back(
        Scope{parent, graph::ByteSpan{ts_node_start_byte(node), ts_node_end_byte(node)}, kind});
    return out_.scopes.size() - 1;
  }

  /// The owner-scope rule: an owner (a type or function, `owner_kind` given) opens its scope and
  /// the walk goes on with its body, the child under the `body` field, only; that body opens no
  /// Block scope of its own, a block anywhere else does. `Frame` carries `node`, `scope`,
  /// `scope_visible` and `scope_owner`; the root (no parent) opens nothing.
  template <class Frame>
  void open_owner_scope(Frame& self, TSFieldId field, const Frame* parent, std::optional<graph::ScopeKind> owner_kind,
                        bool is_block) {
    if (parent == nullptr) return;
    self.scope_visible = parent->scope_visible && (!parent->scope_owner || field == syntax_.body);
    if (!self.scope_visible) return;
    const bool body_of_owner = parent->scope_owner && field == syntax_.body;
    std::optional<graph::ScopeKind> kind = owner_kind;
    if (kind) {
      self.scope_owner = true;
    } else if (is_block && !body_of_owner) {
      kind = graph::ScopeKind::Block;
    }
    if (kind) self.scope = add_scope(parent->scope, self.node, *kind);
  }

  /// A local or parameter binding of the name `name` names; finish_facts places it in its scope.
  void bind(TSNode name, graph::BindingKind kind, std::optional<std::string> type_name = std::nullopt,
            bool unless_in_module_scope = false) {
    out_.bindings.push_back(PendingBinding{std::string(node_text(name, source_)), ts_node_start_byte(name), kind,
                                           std::move(type_name), unless_in_module_scope});
  }

  /// The write of an assignment whose left side, under `left`, is one plain name of kind
  /// `identifier` (compound assignments included).
  template <class Kind>
  void write_to_plain_name(TSNode assignment, TSFieldId left, Kind identifier) {
    const std::optional<TSNode> target = field_child(assignment, left);
    if (!target || syntax_.kind(*target) != identifier) return;
    const std::string_view name = node_text(*target, source_);
    if (long_enough(name)) push_ref(out_.writes, name, *target, path_, graph::RefRole::Write);
  }

  const Syntax& syntax_;
  const SourceText& text_;
  std::string_view source_;
  std::string_view path_;
  std::string_view module_id_text_;
  WalkResult out_;
};

/// Runs `walker.visit` over every node under `root` (walk_frames).
template <class Frame, class W>
void visit_tree(TSNode root, W& walker) {
  walk_frames<Frame>(root, [&](TSNode node, FieldOf field, std::vector<Frame>& ancestors) {
    return walker.visit(node, field, ancestors);
  });
}

}  // namespace vornik::extract::frame
