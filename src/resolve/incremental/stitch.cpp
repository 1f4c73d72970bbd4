// Stitching of pending references: one index over every file's definitions and re-exports.
#include "resolve/incremental/stitch.hpp"

#include <algorithm>

#include "resolve/support.hpp"

namespace vornik::resolve::incremental {

using graph::RefRole;
using graph::SymbolKind;

namespace {

// Length-prefixed segments, so that no two different paths share an encoding.
template <class Str>
std::string encode_path(std::span<const Str> path) {
  std::string key;
  for (const auto& segment : path) {
    const std::string_view text(segment);
    const std::uint64_t size = text.size();
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.append(text);
  }
  return key;
}

std::vector<std::string_view> views_of(std::span<const std::string> texts) { return {texts.begin(), texts.end()}; }

}  // namespace

GlobalIndex::GlobalIndex(std::span<const FileSubgraph> subgraphs) {
  id_of_ = [this](std::uint32_t entry) -> const graph::SymbolId& { return instances_[entry].id; };
  for (const FileSubgraph& subgraph : subgraphs) {
    for (std::uint32_t symbol_idx = 0; symbol_idx < subgraph.symbols.size(); ++symbol_idx) {
      const graph::Symbol& symbol = subgraph.symbols[symbol_idx];
      const auto entry = static_cast<std::uint32_t>(instances_.size());
      if (symbol.kind == SymbolKind::Module) {
        modules_by_name_.add(symbol.name, entry);
      } else if (auto key = definition_key(symbol.id)) {
        definitions_by_name_.add(*key, entry);
        if (is_type_like(symbol.kind)) types_by_name_.add(*key, entry);
      } else {
        continue;  // a global identifier without steps has no key
      }
      instances_.push_back(DefinitionInstance{&subgraph.file, symbol_idx, symbol.id});
    }
  }
  // Paths are kept as views into the subgraphs' re-exports.
  std::vector<std::string_view> key_path;
  for (const FileSubgraph& subgraph : subgraphs)
    for (const ReExport& reexport : subgraph.reexports) {
      key_path.assign(reexport.module.begin(), reexport.module.end());
      key_path.push_back(reexport.name);
      const std::uint32_t from = intern_path(key_path);
      const std::uint32_t to = intern_path(views_of(reexport.target));
      reexport_targets_[from].push_back(to);
    }
  for (Reach& reach : reach_) {
    reach.result.resize(paths_.size());
    reach.order.resize(paths_.size());
    reach.low.resize(paths_.size());
    reach.done.resize(paths_.size());
    reach.on_stack.resize(paths_.size());
  }
}

std::uint32_t GlobalIndex::intern_path(std::span<const std::string_view> path) {
  auto [it, added] = path_ids_.try_emplace(encode_path(path), static_cast<std::uint32_t>(paths_.size()));
  if (added) {
    paths_.emplace_back(path.begin(), path.end());
    reexport_targets_.emplace_back();
  }
  return it->second;
}

std::optional<std::uint32_t> GlobalIndex::find_path(std::span<const std::string_view> path) const {
  if (path_ids_.empty()) return std::nullopt;
  auto it = path_ids_.find(encode_path(path));
  if (it == path_ids_.end()) return std::nullopt;
  return it->second;
}

std::optional<graph::SymbolId> GlobalIndex::single(const FirstTwo& found) const {
  if (found.count != 1) return std::nullopt;
  return instances_[found.first].id;
}

namespace {

// The single entry of a group (any identifier) when there are no namespaces to test, else the
// single global one whose namespaces end with them.
std::optional<std::uint32_t> unique_in(const NameGroup* group, std::span<const std::string> namespaces,
                                       const NameGroup::IdOf& id_of) {
  if (group == nullptr) return std::nullopt;
  if (namespaces.empty()) {
    if (group->entries().size() != 1) return std::nullopt;
    return group->entries().front();
  }
  FirstTwo found;
  for (std::uint32_t entry : group->candidates(PathKind::Namespaces, namespaces, id_of)) {
    if (!namespaces_end_with(id_of(entry), namespaces)) continue;
    found.add(entry);
    if (found.is_full()) return std::nullopt;
  }
  if (found.count != 1) return std::nullopt;
  return found.first;
}

}  // namespace

std::optional<graph::SymbolId> GlobalIndex::unique_match(std::string_view name,
                                                         std::span<const std::string> namespaces) const {
  auto entry = unique_in(definitions_by_name_.find(name), namespaces, id_of_);
  if (!entry) return std::nullopt;
  return instances_[*entry].id;
}

std::optional<graph::SymbolId> GlobalIndex::unique_module_match(std::string_view name,
                                                                std::span<const std::string> namespaces) const {
  auto entry = unique_in(modules_by_name_.find(name), namespaces, id_of_);
  if (!entry) return std::nullopt;
  return instances_[*entry].id;
}

std::optional<graph::SymbolId> GlobalIndex::unique_type_match(std::string_view name,
                                                              std::span<const std::string> namespaces) const {
  auto entry = unique_in(types_by_name_.find(name), namespaces, id_of_);
  if (!entry) return std::nullopt;
  return instances_[*entry].id;
}

std::optional<graph::SymbolId> GlobalIndex::unique_qualified_match(std::string_view name,
                                                                   std::span<const std::string> namespaces) const {
  const NameGroup* group = definitions_by_name_.find(name);
  if (group == nullptr) return std::nullopt;
  auto fits = [&](std::uint32_t entry) {
    const graph::SymbolId& id = instances_[entry].id;
    return namespaces_end_with(id, namespaces) || enclosing_path_ends_with(id, namespaces);
  };
  // A fitting definition is under the tail in one of the two paths; look in both.
  FirstTwo found;
  for (PathKind kind : {PathKind::Namespaces, PathKind::Enclosing})
    for (std::uint32_t entry : group->candidates(kind, namespaces, id_of_)) {
      if (!fits(entry)) continue;
      found.add(entry);
      if (found.is_full()) return std::nullopt;
    }
  return single(found);
}

FirstTwo GlobalIndex::direct_instances(std::span<const std::string_view> path, bool types_only) const {
  FirstTwo found;
  if (path.empty()) return found;
  const NameGroup* group = (types_only ? types_by_name_ : definitions_by_name_).find(path.back());
  if (group == nullptr) return found;
  const auto prefix = path.first(path.size() - 1);
  for (std::uint32_t entry : group->candidates(PathKind::Namespaces, prefix, id_of_)) {
    const graph::SymbolId& id = instances_[entry].id;
    if (!id.is_global() || (!prefix.empty() && !namespaces_end_with(id, prefix))) continue;
    found.add(entry);
    if (found.is_full()) break;
  }
  return found;
}

// The set a path yields is the union of the direct definitions of every path reachable from it
// through re-exports: following a re-export back onto the current line of expansion adds nothing
// new, and any reachable path is reached along some line without repeats. So the walk computes
// reachability once per strongly connected component (iterative Tarjan), and each component's
// capped union serves every later query that reaches it.
FirstTwo GlobalIndex::reachable_instances(std::uint32_t start, bool types_only) const {
  Reach& reach = reach_[types_only ? 1 : 0];
  if (reach.done[start]) return reach.result[start];

  struct Frame {
    std::uint32_t path;
    std::uint32_t next_target;
  };
  std::vector<Frame> frames;
  std::vector<std::uint32_t> stack;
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
      if (reach.done[target]) continue;
      if (reach.order[target] == 0) {
        visit(target);
      } else if (reach.on_stack[target]) {
        reach.low[path] = std::min(reach.low[path], reach.order[target]);
      }
      continue;
    }
    frames.pop_back();
    if (!frames.empty()) reach.low[frames.back().path] = std::min(reach.low[frames.back().path], reach.low[path]);
    if (reach.low[path] != reach.order[path]) continue;

    // `path` roots a component: the members are on the stack above it. Every target outside the
    // component is done already.
    const auto members_begin = std::find(stack.rbegin(), stack.rend(), path).base() - 1;
    FirstTwo result;
    for (auto it = members_begin; it != stack.end() && !result.is_full(); ++it) {
      const FirstTwo own = direct_instances(paths_[*it], types_only);
      if (own.count > 0) result.add(own.first);
      if (own.count > 1) result.add(own.second);
      for (std::uint32_t target : reexport_targets_[*it]) {
        if (!reach.done[target]) continue;  // a member of this component
        const FirstTwo& other = reach.result[target];
        if (other.count > 0) result.add(other.first);
        if (other.count > 1) result.add(other.second);
      }
    }
    for (auto it = members_begin; it != stack.end(); ++it) {
      reach.result[*it] = result;
      reach.done[*it] = true;
      reach.on_stack[*it] = false;
    }
    stack.erase(members_begin, stack.end());
  }
  return reach.result[start];
}

std::optional<graph::SymbolId> GlobalIndex::unique_reexport_match(std::string_view name,
                                                                  std::span<const std::string> namespaces,
                                                                  bool types_only) const {
  std::vector<std::string_view> path(namespaces.begin(), namespaces.end());
  path.push_back(name);
  if (auto path_id = find_path(path); path_id && !reexport_targets_[*path_id].empty())
    return single(reachable_instances(*path_id, types_only));
  return single(direct_instances(path, types_only));
}

std::optional<graph::Edge> resolve_pending(const PendingRef& pending, const GlobalIndex& index) {
  const std::string_view name = pending.name;
  const std::span<const std::string> namespaces = pending.expected_namespaces;
  std::optional<graph::SymbolId> target;
  if (pending.role == RefRole::ModuleRef) {
    target = index.unique_module_match(name, namespaces);
  } else if (pending.role == RefRole::TypeRef && pending.typed) {
    target = index.unique_reexport_match(name, namespaces, true);
    if (!target) target = index.unique_type_match(name, namespaces);
  } else if (pending.role == RefRole::TypeRef) {
    target = index.unique_reexport_match(name, namespaces, false);
    if (!target) target = index.unique_module_match(name, namespaces);
    if (!target) target = index.unique_match(name, namespaces);
  } else if (pending.qualified) {
    target = index.unique_reexport_match(name, namespaces, false);
    if (!target) target = index.unique_qualified_match(name, namespaces);
  } else {
    target = index.unique_reexport_match(name, namespaces, false);
    if (!target) target = index.unique_match(name, namespaces);
  }
  if (!target || *target == pending.from) return std::nullopt;

  graph::Edge edge{pending.from, std::move(*target), pending.role, pending.confidence,
                   graph::Provenance::ScopeGraph, pending.occ};
  if (pending.cross_artifact) {
    edge.confidence = graph::Confidence::NameOnly;
    edge.provenance = graph::Provenance::CrossArtifact;
  }
  return edge;
}

}  // namespace vornik::resolve::incremental
