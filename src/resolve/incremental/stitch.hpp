// Second half of the tier "scope": the definitions and re-exports of every file in one index,
// through which each pending reference is stitched to its single fitting definition.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "resolve/incremental/subgraph.hpp"
#include "resolve/interner.hpp"
#include "resolve/name_groups.hpp"

namespace vornik::resolve::incremental {

class GlobalIndex {
 public:
  using Namespaces = std::span<const std::string_view>;

  /// Indexes the subgraphs, which must outlive the index.
  explicit GlobalIndex(std::span<const FileSubgraph> subgraphs);
  GlobalIndex(const GlobalIndex&) = delete;
  GlobalIndex& operator=(const GlobalIndex&) = delete;

  /// The single definition a pending reference fits, by the rules of its role; none when no
  /// definition or more than one fits.
  /// The identifier lives in the index.
  [[nodiscard]] const graph::SymbolId* target_of(const PendingRef& pending) const;
  /// Where the identifiers target_of gives live, one per instance.
  [[nodiscard]] std::span<const graph::SymbolId> instance_ids() const { return ids_; }
  /// As target_of, with the key of the reference's name already found (see keys_of).
  [[nodiscard]] const graph::SymbolId* target_of(const PendingRef& pending, std::uint32_t key) const;
  /// The key of each pending reference's name, Interner::kNone where nothing is filed under it;
  /// one batch of lookups costs less than as many single ones.
  void keys_of(std::span<const PendingRef> pending, std::span<std::uint32_t> out) const;

  /// The single non-module definition of `name`: without namespaces the only one, whatever its
  /// identifier; with namespaces the only one whose namespaces end with them.
  [[nodiscard]] std::optional<graph::SymbolId> unique_match(std::string_view name, Namespaces namespaces) const;
  /// As unique_match, over modules by their name.
  [[nodiscard]] std::optional<graph::SymbolId> unique_module_match(std::string_view name, Namespaces namespaces) const;
  /// As unique_match, over type-like definitions.
  [[nodiscard]] std::optional<graph::SymbolId> unique_type_match(std::string_view name, Namespaces namespaces) const;
  /// The single definition of `name` whose namespaces or enclosing path end with `namespaces`.
  [[nodiscard]] std::optional<graph::SymbolId> unique_qualified_match(std::string_view name,
                                                                     Namespaces namespaces) const;
  /// The single global definition at the path `namespaces` + `name` or, following re-exports, at
  /// any path they lead to; re-export cycles end where they close.
  [[nodiscard]] std::optional<graph::SymbolId> unique_reexport_match(std::string_view name, Namespaces namespaces,
                                                                    bool types_only) const;

 private:
  struct ReExportMatch {
    FirstTwo found;
    bool followed = false;  // the path had re-exports to follow
  };

  std::optional<std::uint32_t> unique_in(const NameGroups& groups, std::uint32_t key, Namespaces namespaces) const;
  std::optional<std::uint32_t> unique_qualified(std::uint32_t key, Namespaces namespaces) const;
  ReExportMatch reexport_match(std::uint32_t key, std::string_view name, Namespaces namespaces,
                               bool types_only) const;
  // Global definitions filed directly at prefix + the key's name: those whose namespaces end with
  // the prefix (an empty prefix: all). Capped at two.
  template <class Str>
  FirstTwo direct_instances(std::uint32_t key, std::span<const Str> prefix, bool types_only) const;
  // Definitions at a re-exported path and every path reachable from it. Capped at two.
  FirstTwo reachable_instances(std::uint32_t path_id, bool types_only) const;
  mutable std::vector<std::string_view> path_buffer_;  // reexport_match's path, reused
  const graph::SymbolId* id_of(std::optional<std::uint32_t> instance) const;
  static std::optional<graph::SymbolId> copy_of(const graph::SymbolId* id);
  std::optional<std::uint32_t> find_path(std::span<const std::string_view> path) const;
  std::uint32_t intern_path(std::span<const std::string_view> path);

  // The filters of `candidates` in their order when they are the whole group of `key` (a small
  // group is scanned whole); none for entries a tail index gave, which every filter passes: the
  // index files an entry under the very tail hashes its filter keeps.
  const NamespaceFilter* group_filters(const NameGroups& groups, std::uint32_t key,
                                       std::span<const std::uint32_t> candidates) const;

  // Per instance (one symbol of one file's subgraph; two files defining one identifier give two),
  // its identifier.
  std::vector<graph::SymbolId> ids_;
  // Per group list, the filters in the order of its entries: a lookup reads one or two lines for
  // a small group instead of a line per entry.
  std::vector<NamespaceFilter> definition_filters_;
  std::vector<NamespaceFilter> module_filters_;
  std::vector<NamespaceFilter> type_filters_;
  Interner keys_;  // definition keys, module names and the last elements of re-export paths
  NameGroups definitions_by_name_;
  NameGroups modules_by_name_;
  NameGroups types_by_name_;

  // Re-exports as a graph over interned paths: an edge from module + name to each target.
  std::vector<bool> ends_reexport_;  // per key: some re-export is filed under a path ending in it
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> paths_by_hash_;
  std::vector<std::vector<std::string_view>> paths_;  // views into the subgraphs' re-exports
  std::vector<std::uint32_t> path_key_;               // key of each path's last element
  std::vector<std::vector<std::uint32_t>> reexport_targets_;

  // Results per path, filled a strongly connected component at a time (index 0: all kinds,
  // 1: types only), with the walk's bookkeeping.
  struct Reach {
    std::vector<FirstTwo> result;
    std::vector<std::uint32_t> order;  // discovery order + 1; 0 = not visited
    std::vector<std::uint32_t> low;
    std::vector<bool> done;
    std::vector<bool> on_stack;
    std::uint32_t counter = 0;
  };
  mutable Reach reach_[2];
};

/// The targets of references that share one long namespace path (a file's own, shared by all its
/// unbound references): the same name under the same path asks the same question, and each
/// answer costs the length of the path.
class TargetMemo {
 public:
  explicit TargetMemo(const GlobalIndex& index) : index_(index) {}
  [[nodiscard]] const graph::SymbolId* target_of(const PendingRef& pending, std::uint32_t key);

 private:
  static constexpr std::size_t kLongPath = 8;
  struct Question {
    std::string_view name;
    const std::string_view* path;
    std::size_t path_size;
    std::uint8_t kind;  // role, qualified and typed
    friend bool operator==(const Question&, const Question&) = default;
  };
  struct QuestionHash {
    std::size_t operator()(const Question& q) const noexcept;
  };
  const GlobalIndex& index_;
  std::unordered_map<Question, const graph::SymbolId*, QuestionHash> answers_;
};

/// The edge of a pending reference, when exactly one definition fits it and is not its source; it
/// borrows from the index.
[[nodiscard]] std::optional<EdgeDraft> resolve_pending(const PendingRef& pending, const GlobalIndex& index);
/// As above, with the key of the reference's name (GlobalIndex::keys_of).
[[nodiscard]] std::optional<EdgeDraft> resolve_pending(const PendingRef& pending, std::uint32_t key, TargetMemo& memo);

}  // namespace vornik::resolve::incremental
