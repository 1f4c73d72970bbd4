// What every front end's walker has: the input it reads, the lists it fills (starting with the
// Module scope), the minimum name length of calls, reads and writes, the qualifier budget, the
// scopes it opens, the local bindings it makes, the last steps once the tree is walked (self
// calls, bindings that hold only in code scopes), and the walk that drives it.
//
// A walker derives from Walker<Syntax> and provides `Frame visit(TSNode node, TSFieldId field,
// std::vector<Frame>& ancestors)` (or takes a FieldOf, to look the field up only where it needs
// it); walk_file runs it over the tree with walk_frames and hands back its `finish()`, which a
// walker with last steps of its own hides. Calls are static: the visit is a template argument,
// never a virtual function.
#pragma once

#include <tree_sitter/api.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "extract/frame/budgets.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/frame/kinds.hpp"
#include "extract/frame/walk.hpp"
#include "extract/scope_index.hpp"

namespace vornik::extract::frame {

/// Calls, reads and writes of names shorter than this are not recorded.
inline constexpr std::size_t kMinNameBytes = 3;

/// A declaration that names its type under a field: the child of a node of `kind` under `field`
/// is a type, referred to in `context`.
template <class Kind>
struct TypeField {
  Kind kind;
  TSFieldId field;
  graph::TypeRefContext context;
};

/// The type a declaration names, and the context it names it in.
struct DeclaredType {
  TSNode node;
  graph::TypeRefContext context;
};

/// The type under the field that the row of `rows` for `kind` gives, in the row's context; none
/// when no row is for `kind` or `node` has no child under the field.
template <class Kind, std::size_t N>
std::optional<DeclaredType> declared_type(TSNode node, Kind kind, const std::array<TypeField<Kind>, N>& rows) {
  for (const TypeField<Kind>& row : rows) {
    if (row.kind != kind) continue;
    const std::optional<TSNode> type = field_child(node, row.field);
    if (!type) return std::nullopt;
    return DeclaredType{*type, row.context};
  }
  return std::nullopt;
}

template <class Syntax>
class Walker {
 public:
  explicit Walker(const Input<Syntax>& in, std::string_view module_id_text = {})
      : syntax_(in.syntax), text_(in.text), source_(in.source()), path_(in.path()), module_id_text_(module_id_text) {
    out_.scopes.push_back(graph::Scope{std::nullopt, graph::ByteSpan{0, in.source().size()}, graph::ScopeKind::Module});
  }

  /// What the walk found, or too_much_qualifier_text once the qualifiers outgrew the per-file
  /// limit. A walker with last steps of its own hides this and calls it after them.
  Result<WalkResult> finish() {
    if (qualifier_bytes_ > kMaxQualifierBytesPerFile) return std::unexpected(too_much_qualifier_text(path_));
    mark_self_calls();
    drop_bindings_outside_code_scopes();
    return std::move(out_);
  }

 protected:
  static bool long_enough(std::string_view name) { return name.size() >= kMinNameBytes; }

  /// A Call named by `callee`'s text, qualified by `qualifier`'s text when given; false, and no
  /// call, when the name is too short.
  bool push_call(TSNode callee, std::optional<TSNode> qualifier = std::nullopt) {
    const std::string_view name = text_.text(callee);
    if (!long_enough(name)) return false;
    push_ref(out_.calls, name, callee, path_, graph::RefRole::Call);
    if (qualifier) qualify(out_.calls.back(), text_.text(*qualifier));
    return true;
  }

  /// Marks the call at `callee` as made on `this` (no qualifier) once the walk is done: as a
  /// self marker finds calls by their callee's byte, the last call there when several share it.
  void mark_self_call(TSNode callee) { self_bytes_.push_back(ts_node_start_byte(callee)); }

  /// Counts `bytes` of qualifier text against the per-file limit; false once past it, and the
  /// walk then ends with an error.
  bool charge_qualifier(std::uint64_t bytes) {
    qualifier_bytes_ += bytes;
    return qualifier_bytes_ <= kMaxQualifierBytesPerFile;
  }

  /// Gives `call` the qualifier `text` while the file's qualifiers stay within the limit.
  void qualify(graph::Reference& call, std::string_view text) {
    if (charge_qualifier(text.size())) call.qualifier = std::string(text);
  }

  /// Appends a scope over `node` under `parent` and returns its index.
  std::uint64_t add_scope(std::uint64_t parent, TSNode node, graph::ScopeKind kind) {
    out_.scopes.push_back(
        graph::Scope{parent, graph::ByteSpan{ts_node_start_byte(node), ts_node_end_byte(node)}, kind});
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
    out_.bindings.push_back(PendingBinding{std::string(text_.text(name)), ts_node_start_byte(name), kind,
                                           std::move(type_name), unless_in_module_scope});
  }

  /// Marks the binding made last as one that holds only inside a function or block scope; as the
  /// scopes are complete only at the end, finish() drops it when its innermost scope is another.
  void only_in_code_scope() { code_scope_only_.push_back(out_.bindings.size() - 1); }

  /// The write of an assignment whose left side, under `left`, is one plain name of kind
  /// `identifier` (compound assignments included).
  template <class Kind>
  void write_to_plain_name(TSNode assignment, TSFieldId left, Kind identifier) {
    const std::optional<TSNode> target = field_child(assignment, left);
    if (!target || syntax_.kind(*target) != identifier) return;
    const std::string_view name = text_.text(*target);
    if (long_enough(name)) push_ref(out_.writes, name, *target, path_, graph::RefRole::Write);
  }

  const Syntax& syntax_;
  const SourceText& text_;
  std::string_view source_;
  std::string_view path_;
  std::string_view module_id_text_;
  WalkResult out_;

 private:
  void mark_self_calls() {
    if (self_bytes_.empty()) return;
    std::unordered_map<std::uint64_t, std::size_t> at_byte;
    at_byte.reserve(out_.calls.size());
    for (std::size_t i = 0; i < out_.calls.size(); ++i) at_byte[out_.calls[i].occ.byte] = i;
    for (const std::uint64_t byte : self_bytes_) {
      const auto found = at_byte.find(byte);
      if (found == at_byte.end()) continue;
      graph::Reference& call = out_.calls[found->second];
      call.self_receiver = true;
      call.qualifier.reset();
    }
  }

  void drop_bindings_outside_code_scopes() {
    if (code_scope_only_.empty()) return;
    const ScopeIndex index(out_.scopes);
    std::size_t kept = 0;
    std::size_t next_marked = 0;  // code_scope_only_ ascends
    for (std::size_t i = 0; i < out_.bindings.size(); ++i) {
      if (next_marked < code_scope_only_.size() && code_scope_only_[next_marked] == i) {
        ++next_marked;
        const std::optional<std::uint64_t> scope = index.innermost(out_.bindings[i].intro);
        if (!scope) continue;
        const graph::ScopeKind kind = out_.scopes[*scope].kind;
        if (kind != graph::ScopeKind::Function && kind != graph::ScopeKind::Block) continue;
      }
      if (kept != i) out_.bindings[kept] = std::move(out_.bindings[i]);
      ++kept;
    }
    out_.bindings.resize(kept);
  }

  std::uint64_t qualifier_bytes_ = 0;
  std::vector<std::uint64_t> self_bytes_;      // callees of self calls
  std::vector<std::size_t> code_scope_only_;  // indices into out_.bindings, ascending
};

/// Runs `walker.visit` over every node under `root` (walk_frames), and over the anonymous leaves
/// its `visits_leaf(TSNode)` names when it has one.
template <class Frame, class W>
void visit_tree(TSNode root, W& walker) {
  const auto visit = [&](TSNode node, FieldOf field, std::vector<Frame>& ancestors) {
    return walker.visit(node, field, ancestors);
  };
  if constexpr (requires(TSNode node) { walker.visits_leaf(node); }) {
    walk_frames<Frame>(root, visit, [&](TSNode node) { return walker.visits_leaf(node); });
  } else {
    walk_frames<Frame>(root, visit);
  }
}

/// One walk of the file by a walker `W` (a Walker<Syntax> handing `Frame`s to its children).
template <class W, class Frame, class Syntax>
Result<WalkResult> walk_file(const Input<Syntax>& in, std::string_view module_id_text) {
  W walker(in, module_id_text);
  visit_tree<Frame>(in.root, walker);
  return walker.finish();
}

}  // namespace vornik::extract::frame
