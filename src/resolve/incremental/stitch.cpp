// Stitching of pending references: one index over every file's definitions and re-exports.
#include "resolve/incremental/stitch.hpp"

#include <algorithm>

#include "resolve/support.hpp"

namespace vornik::resolve::incremental {

using graph::RefRole;
using graph::SymbolKind;

namespace {

// How an instance is filed: Module only under its name in modules_by_name_, Definition only in
// definitions_by_name_, and Type in both definitions_by_name_ and types_by_name_.
enum class Filed : std::uint8_t { Module, Definition, Type };

}  // namespace

GlobalIndex::GlobalIndex(std::span<const FileSubgraph> subgraphs) {
  // Per instance: its key's text, then its key, how it is filed and its filter.
  std::vector<std::string_view> key_text;
  std::vector<std::uint32_t> key_of;
  std::vector<Filed> filed;
  std::vector<NamespaceFilter> filters;
  std::size_t symbol_count = 0;
  // The total symbol count is an upper bound for the reserves, since symbols without a key are
  // skipped below.
  for (const FileSubgraph& subgraph : subgraphs) symbol_count += subgraph.symbols.size();
  key_text.reserve(symbol_count);
  filed.reserve(symbol_count);
  ids_.reserve(symbol_count);
  filters.reserve(symbol_count);
  for (const FileSubgraph& subgraph : subgraphs) {
    for (const graph::Symbol& symbol : subgraph.symbols) {
      // Modules are keyed by their plain name; every other symbol is keyed by definition_key of
      // its identifier.
      if (symbol.kind == SymbolKind::Module) {
        key_text.emplace_back(symbol.name);
        filed.push_back(Filed::Module);
      } else if (auto key = definition_key(symbol.id)) {
        key_text.push_back(*key);
        filed.push_back(is_type_like(symbol.kind) ? Filed::Type : Filed::Definition);
      } else {
        continue;  // a global identifier without steps has no key
      }
      // Identifiers and filters are pushed only for kept symbols, so one instance index addresses
      // key_text, filed, ids_ and filters alike.
      ids_.push_back(symbol.id);
      filters.push_back(NamespaceFilter::of(symbol.id));
    }
  }
  key_of.resize(key_text.size());
  // Equal key texts get one key, so key_of[i] is the group that instance i joins.
  keys_.intern_all([&](std::size_t entry) { return std::optional<std::string_view>(key_text[entry]); }, key_of);
  // Only the interned keys are needed from here on, so the text views are released.
  key_text = {};
  // Captured before any re-export path is interned, so keys added by intern_path below lie at or
  // past key_count and have no name groups.
  const std::size_t key_count = keys_.size();
  auto instance_id = [this](std::uint32_t entry) -> const graph::SymbolId& { return ids_[entry]; };
  // Maps an instance to its key when `accepts` takes its Filed value, else to key_count, one past
  // every key built here; the inner lambda copies `accepts` but shares the rest by reference.
  auto keyed_if = [&](auto accepts) {
    return [&, accepts](std::size_t entry) { return accepts(filed[entry]) ? std::size_t{key_of[entry]} : key_count; };
  };
  // Both Definition and Type instances land here, so a type can be found by an untyped lookup.
  definitions_by_name_ = NameGroups(key_count, ids_.size(),
                                    keyed_if([](Filed f) { return f != Filed::Module; }), instance_id);
  modules_by_name_ = NameGroups(key_count, ids_.size(),
                                keyed_if([](Filed f) { return f == Filed::Module; }), instance_id);
  types_by_name_ =
      NameGroups(key_count, ids_.size(), keyed_if([](Filed f) { return f == Filed::Type; }), instance_id);
  // Lays each list's filters out in the order of all_entries, so group_filters can reach a group's
  // filters at groups.offset(key).
  auto in_group_order = [&](const NameGroups& groups, std::vector<NamespaceFilter>& out) {
    out.reserve(groups.all_entries().size());
    for (std::uint32_t entry : groups.all_entries()) out.push_back(filters[entry]);
  };
  in_group_order(definitions_by_name_, definition_filters_);
  in_group_order(modules_by_name_, module_filters_);
  in_group_order(types_by_name_, type_filters_);

  // Each re-export is an edge from the path module + name to its target path. For example, module
  // [a, b] with name c and target [x, c] adds an edge from path [a, b, c] to path [x, c].
  std::vector<std::string_view> key_path;
  std::vector<std::string_view> target_path;
  for (const FileSubgraph& subgraph : subgraphs)
    for (const ReExport& reexport : subgraph.reexports) {
      key_path.assign(reexport.module.begin(), reexport.module.end());
      key_path.push_back(reexport.name);
      target_path.assign(reexport.target.begin(), reexport.target.end());
      const std::uint32_t from = intern_path(key_path);
      const std::uint32_t to = intern_path(target_path);
      reexport_targets_[from].push_back(to);
      // Marks the key of the source path's last element; the vector grows on demand because
      // intern_path can add keys past its current size.
      if (ends_reexport_.size() <= path_key_[from]) ends_reexport_.resize(path_key_[from] + 1);
      ends_reexport_[path_key_[from]] = true;
    }
  // Both tables are sized once to the final path count, since reachable_instances indexes them by
  // path id without growing them; order starts at 0, meaning not visited.
  for (Reach& reach : reach_) {
    reach.result.resize(paths_.size());
    reach.order.resize(paths_.size());
    reach.low.resize(paths_.size());
    reach.done.resize(paths_.size());
    reach.on_stack.resize(paths_.size());
  }
}

// Returns the existing id for an equal path. A new one stores views, not copies, and interns its
// last element, so the path must not be empty.
std::uint32_t GlobalIndex::intern_path(std::span<const std::string_view> path) {
  if (auto found = find_path(path)) return *found;
  const auto id = static_cast<std::uint32_t>(paths_.size());
  paths_.emplace_back(path.begin(), path.end());
  path_key_.push_back(keys_.intern(path.back()));
  reexport_targets_.emplace_back();
  // Paths are bucketed by tail hash; find_path settles collisions by comparing element by element.
  paths_by_hash_[tail_hash(path)].push_back(id);
  return id;
}

std::optional<std::uint32_t> GlobalIndex::find_path(std::span<const std::string_view> path) const {
  auto it = paths_by_hash_.find(tail_hash(path));
  if (it == paths_by_hash_.end()) return std::nullopt;
  for (std::uint32_t id : it->second)
    if (std::ranges::equal(paths_[id], path)) return id;
  return std::nullopt;
}

// Pointers returned here stay valid as long as the index, since ids_ is not changed after
// construction.
const graph::SymbolId* GlobalIndex::id_of(std::optional<std::uint32_t> instance) const {
  return instance ? &ids_[*instance] : nullptr;
}

std::optional<graph::SymbolId> GlobalIndex::copy_of(const graph::SymbolId* id) {
  return id ? std::optional<graph::SymbolId>(*id) : std::nullopt;
}

const NamespaceFilter* GlobalIndex::group_filters(const NameGroups& groups, std::uint32_t key,
                                                  std::span<const std::uint32_t> candidates) const {
  // The filters line up with `candidates` only when it is the group's own span, which the
  // data-pointer test detects; a span from a tail index has a different address and gets no
  // filters.
  if (candidates.empty() || candidates.data() != groups.entries(key).data()) return nullptr;
  const auto& filters = &groups == &modules_by_name_ ? module_filters_
                        : &groups == &types_by_name_ ? type_filters_
                                                     : definition_filters_;
  return filters.data() + groups.offset(key);
}

// Without namespaces, only a group of exactly one entry gives an answer. Otherwise each candidate
// first meets the cheap filter, then the exact suffix test, and a second fit ends the search as
// ambiguous.
std::optional<std::uint32_t> GlobalIndex::unique_in(const NameGroups& groups, std::uint32_t key,
                                                    Namespaces namespaces) const {
  if (namespaces.empty()) {
    const auto group = groups.entries(key);
    if (group.size() != 1) return std::nullopt;
    return group.front();
  }
  FirstTwo found;
  // The namespaces' tail hash is computed once and shared by every filter test.
  const std::uint64_t hash = tail_hash(namespaces);
  const auto candidates = groups.candidates(key, PathKind::Namespaces, namespaces);
  const NamespaceFilter* in_order = group_filters(groups, key, candidates);
  for (std::size_t pos = 0; pos < candidates.size(); ++pos) {
    const std::uint32_t entry = candidates[pos];
    if (in_order && !in_order[pos].may_end_with(namespaces.size(), hash)) continue;
    if (!namespaces_end_with(ids_[entry], namespaces)) continue;
    found.add(entry);
    if (found.is_full()) return std::nullopt;
  }
  if (found.count != 1) return std::nullopt;
  return found.first;
}

// Matches an entry whose namespaces end with `namespaces`, or whose enclosing path does; candidate
// lists for both path kinds are scanned, and a second fit means ambiguity.
std::optional<std::uint32_t> GlobalIndex::unique_qualified(std::uint32_t key, Namespaces namespaces) const {
  auto fits = [&](std::uint32_t entry) {
    const graph::SymbolId& id = ids_[entry];
    return namespaces_end_with(id, namespaces) || enclosing_path_ends_with(id, namespaces);
  };
  // A fitting definition is under the tail in one of the two paths; look in both.
  FirstTwo found;
  for (PathKind kind : {PathKind::Namespaces, PathKind::Enclosing})
    for (std::uint32_t entry : definitions_by_name_.candidates(key, kind, namespaces)) {
      if (!fits(entry)) continue;
      found.add(entry);
      if (found.is_full()) return std::nullopt;
    }
  if (found.count != 1) return std::nullopt;
  return found.first;
}

// Follows the same scan as unique_in, but an empty prefix accepts every candidate, and it stops at
// two instead of failing, so callers can merge the result.
template <class Str>
FirstTwo GlobalIndex::direct_instances(std::uint32_t key, std::span<const Str> prefix, bool types_only) const {
  FirstTwo found;
  const NameGroups& groups = types_only ? types_by_name_ : definitions_by_name_;
  const std::uint64_t hash = tail_hash(prefix);
  const auto candidates = groups.candidates(key, PathKind::Namespaces, prefix);
  const NamespaceFilter* in_order = group_filters(groups, key, candidates);
  for (std::size_t pos = 0; pos < candidates.size(); ++pos) {
    const std::uint32_t entry = candidates[pos];
    if (in_order && !in_order[pos].may_end_with(prefix.size(), hash)) continue;
    if (!prefix.empty() && !namespaces_end_with(ids_[entry], prefix)) continue;
    found.add(entry);
    if (found.is_full()) break;
  }
  return found;
}

// The lookup path is built only when some re-export ends in this key, and it reuses path_buffer_
// to avoid allocating per query.
GlobalIndex::ReExportMatch GlobalIndex::reexport_match(std::uint32_t key, std::string_view name,
                                                       Namespaces namespaces, bool types_only) const {
  if (key < ends_reexport_.size() && ends_reexport_[key]) {
    std::vector<std::string_view>& path = path_buffer_;
    path.assign(namespaces.begin(), namespaces.end());
    path.push_back(name);
    // A path with re-export targets takes the reachable union and reports followed = true;
    // anything else falls back to the direct search.
    if (auto path_id = find_path(path); path_id && !reexport_targets_[*path_id].empty())
      return {reachable_instances(*path_id, types_only), true};
  }
  return {direct_instances(key, namespaces, types_only), false};
}

// The set a path yields is the union of the direct definitions of every path reachable from it
// through re-exports: following a re-export back onto the current line of expansion adds nothing
// new, and any reachable path is reached along some line without repeats. So the walk computes
// reachability once per strongly connected component (iterative Tarjan), and each component's
// capped union serves every later query that reaches it.
FirstTwo GlobalIndex::reachable_instances(std::uint32_t start, bool types_only) const {
  // Results differ between all kinds and types only, so each mode keeps its own table; finished
  // paths answer at once from earlier calls.
  Reach& reach = reach_[types_only ? 1 : 0];
  if (reach.done[start]) return reach.result[start];

  struct Frame {
    std::uint32_t path;
    std::uint32_t next_target;
  };
  std::vector<Frame> frames;
  std::vector<std::uint32_t> stack;
  // Discovery numbers start at 1 because order 0 marks an unvisited path.
  auto visit = [&](std::uint32_t path) {
    reach.order[path] = reach.low[path] = ++reach.counter;
    reach.on_stack[path] = true;
    stack.push_back(path);
    frames.push_back({path, 0});
  };
  visit(start);
  while (!frames.empty()) {
    Frame& frame = frames.back();
    const std::uint32_t path = frame.path;
    const auto& targets = reexport_targets_[path];
    if (frame.next_target < targets.size()) {
      const std::uint32_t target = targets[frame.next_target++];
      // A done target belongs to a finished component, and its result is merged when this
      // component closes.
      if (reach.done[target]) continue;
      // An unvisited target is descended into; a target still on the stack is in the current
      // component and lowers this path's low link.
      if (reach.order[target] == 0) {
        visit(target);
      } else if (reach.on_stack[target]) {
        reach.low[path] = std::min(reach.low[path], reach.order[target]);
      }
      continue;
    }
    frames.pop_back();
    // Passes the finished child's low link up to its parent.
    if (!frames.empty()) reach.low[frames.back().path] = std::min(reach.low[frames.back().path], reach.low[path]);
    // Worked case: a re-exports b and b re-exports a. a gets order 1 and b gets order 2; b sees a
    // on the stack, so low[b] = 1 and b stays. a closes with low 1 == order 1 and becomes the root
    // of {a, b}.
    if (reach.low[path] != reach.order[path]) continue;

    // `path` roots a component: the members are on the stack above it. Every target outside the
    // component is done already.
    const auto members_begin = std::find(stack.rbegin(), stack.rend(), path).base() - 1;
    FirstTwo result;
    for (auto it = members_begin; it != stack.end() && !result.is_full(); ++it) {
      const auto& path = paths_[*it];
      // A path's last element is the name and its other elements are the prefix, so its own direct
      // instances are looked up under path_key_.
      const FirstTwo own =
          direct_instances(path_key_[*it], std::span<const std::string_view>(path).first(path.size() - 1), types_only);
      if (own.count > 0) result.add(own.first);
      if (own.count > 1) result.add(own.second);
      for (std::uint32_t target : reexport_targets_[*it]) {
        // A target that is not done is still on the stack, so it is a member whose own instances
        // this loop already adds.
        if (!reach.done[target]) continue;  // a member of this component
        const FirstTwo& other = reach.result[target];
        if (other.count > 0) result.add(other.first);
        if (other.count > 1) result.add(other.second);
      }
    }
    // Every member of a component reaches the same paths, so all of them share one result.
    for (auto it = members_begin; it != stack.end(); ++it) {
      reach.result[*it] = result;
      reach.done[*it] = true;
      reach.on_stack[*it] = false;
    }
    stack.erase(members_begin, stack.end());
  }
  return reach.result[start];
}

const graph::SymbolId* GlobalIndex::target_of(const PendingRef& pending) const {
  return target_of(pending, keys_.find(pending.name).value_or(Interner::kNone));
}

void GlobalIndex::keys_of(std::span<const PendingRef> pending, std::span<std::uint32_t> out) const {
  keys_.find_all([&](std::size_t idx) { return pending[idx].name; }, out);
}

// A key that nothing carries finds nothing.
const graph::SymbolId* GlobalIndex::target_of(const PendingRef& pending, std::uint32_t key) const {
  if (key == Interner::kNone) return nullptr;  // nothing is defined, re-exported or a module by that name
  const Namespaces namespaces = pending.expected_namespaces;
  auto single = [&](const FirstTwo& found) {
    return found.count == 1 ? std::optional<std::uint32_t>(found.first) : std::nullopt;
  };
  // Without re-exports to follow, the direct match under non-empty namespaces is the same
  // search as unique_match over the same group, so its failure decides that one too.
  auto repeats_direct = [&](const ReExportMatch& match) { return !match.followed && !namespaces.empty(); };

  // Module references match modules only.
  if (pending.role == RefRole::ModuleRef) return id_of(unique_in(modules_by_name_, key, namespaces));
  // A typed type reference follows re-exports over types only. A single hit decides, and so does a
  // failed direct search, which would just repeat; otherwise the type group is searched.
  if (pending.role == RefRole::TypeRef && pending.typed) {
    const ReExportMatch match = reexport_match(key, pending.name, namespaces, true);
    if (match.found.count == 1 || repeats_direct(match)) return id_of(single(match.found));
    return id_of(unique_in(types_by_name_, key, namespaces));
  }
  const ReExportMatch match = reexport_match(key, pending.name, namespaces, false);
  // For every other role, a single hit through re-exports or the direct path wins.
  if (match.found.count == 1) return id_of(match.found.first);
  // An untyped type reference prefers a unique module, then a unique definition.
  if (pending.role == RefRole::TypeRef) {
    if (auto module = unique_in(modules_by_name_, key, namespaces)) return id_of(module);
    if (repeats_direct(match)) return nullptr;
    return id_of(unique_in(definitions_by_name_, key, namespaces));
  }
  // Qualified references accept a match through either the namespace path or the enclosing path.
  if (pending.qualified) return id_of(unique_qualified(key, namespaces));
  if (repeats_direct(match)) return nullptr;
  return id_of(unique_in(definitions_by_name_, key, namespaces));
}

std::optional<graph::SymbolId> GlobalIndex::unique_match(std::string_view name, Namespaces namespaces) const {
  const auto key = keys_.find(name);
  return key ? copy_of(id_of(unique_in(definitions_by_name_, *key, namespaces))) : std::nullopt;
}

std::optional<graph::SymbolId> GlobalIndex::unique_module_match(std::string_view name, Namespaces namespaces) const {
  const auto key = keys_.find(name);
  return key ? copy_of(id_of(unique_in(modules_by_name_, *key, namespaces))) : std::nullopt;
}

std::optional<graph::SymbolId> GlobalIndex::unique_type_match(std::string_view name, Namespaces namespaces) const {
  const auto key = keys_.find(name);
  return key ? copy_of(id_of(unique_in(types_by_name_, *key, namespaces))) : std::nullopt;
}

std::optional<graph::SymbolId> GlobalIndex::unique_qualified_match(std::string_view name,
                                                                   Namespaces namespaces) const {
  const auto key = keys_.find(name);
  return key ? copy_of(id_of(unique_qualified(*key, namespaces))) : std::nullopt;
}

std::optional<graph::SymbolId> GlobalIndex::unique_reexport_match(std::string_view name, Namespaces namespaces,
                                                                  bool types_only) const {
  const auto key = keys_.find(name);
  if (!key) return std::nullopt;
  const FirstTwo found = reexport_match(*key, name, namespaces, types_only).found;
  return found.count == 1 ? copy_of(id_of(found.first)) : std::nullopt;
}

// Combines hashes in the usual golden-ratio way. The path is hashed by address, as the defaulted
// == compares it, so equal paths stored at different places count as different questions.
std::size_t TargetMemo::QuestionHash::operator()(const Question& q) const noexcept {
  std::size_t h = std::hash<std::string_view>{}(q.name);
  h ^= std::hash<const void*>{}(q.path) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  // Packs the path length above the 8-bit kind.
  h ^= (q.path_size << 8 | q.kind) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

const graph::SymbolId* TargetMemo::target_of(const PendingRef& pending, std::uint32_t key) {
  // Short paths are answered directly; only paths of at least kLongPath elements are worth
  // memoizing.
  if (pending.expected_namespaces.size() < kLongPath) return index_.target_of(pending, key);
  // The kind packs role << 2, qualified as bit 1 and typed as bit 0; for example, role value 1,
  // qualified and untyped gives 4 + 2 = 6.
  const Question question{pending.name, pending.expected_namespaces.data(), pending.expected_namespaces.size(),
                          static_cast<std::uint8_t>(static_cast<unsigned>(pending.role) << 2 |
                                                    (pending.qualified ? 2u : 0u) | (pending.typed ? 1u : 0u))};
  // A null placeholder goes in first and is filled once, so failed lookups are memoized too.
  auto [it, added] = answers_.try_emplace(question, nullptr);
  if (added) it->second = index_.target_of(pending, key);
  return it->second;
}

namespace {

std::optional<EdgeDraft> edge_of(const PendingRef& pending, const graph::SymbolId* target) {
  // No edge when nothing fits or when the target is the reference's own source.
  if (target == nullptr || *target == *pending.from) return std::nullopt;

  // key_hash starts at 0 and is computed last, over the final confidence and provenance.
  EdgeDraft edge{pending.from, target, pending.occ, 0, pending.role, pending.confidence, graph::Provenance::ScopeGraph};
  // Cross-artifact references are downgraded to name-only confidence and carry their own
  // provenance.
  if (pending.cross_artifact) {
    edge.confidence = graph::Confidence::NameOnly;
    edge.provenance = graph::Provenance::CrossArtifact;
  }
  edge.key_hash = draft_key_hash(edge, IdAddresses::Shared);
  return edge;
}

}  // namespace

std::optional<EdgeDraft> resolve_pending(const PendingRef& pending, const GlobalIndex& index) {
  return edge_of(pending, index.target_of(pending));
}

std::optional<EdgeDraft> resolve_pending(const PendingRef& pending, std::uint32_t key, TargetMemo& memo) {
  return edge_of(pending, memo.target_of(pending, key));
}

}  // namespace vornik::resolve::incremental
