// Tail indexes of large name groups, built on first use.
#include "resolve/name_groups.hpp"

#include "resolve/support.hpp"

namespace vornik::resolve {

std::uint64_t tail_hash_step(std::uint64_t hash, std::string_view segment) noexcept {
  std::uint64_t h = hash ^ (std::hash<std::string_view>{}(segment) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2));
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

NamespaceFilter NamespaceFilter::of(const graph::SymbolId& id) {
  NamespaceFilter filter;
  filter.is_global = id.is_global();
  std::vector<std::string_view> path;
  namespace_path(id, path);
  filter.depth = static_cast<std::uint32_t>(path.size());
  std::uint64_t hash = kTailHashSeed;
  for (std::size_t length = 1; length <= 2 && length <= path.size(); ++length) {
    hash = tail_hash_step(hash, path[path.size() - length]);
    filter.tails[length - 1] = hash;
  }
  return filter;
}

std::span<const std::uint32_t> NameGroups::find_tail(std::uint32_t key, PathKind kind, std::uint64_t hash) const {
  auto [index_it, added] = tails_.try_emplace(std::uint64_t{key} * 2 + static_cast<std::uint64_t>(kind));
  TailIndex& index = index_it->second;
  if (added) {
    std::vector<std::string_view> path;
    for (std::uint32_t entry : entries(key)) {
      const graph::SymbolId& id = id_of_(entry);
      if (!id.is_global()) continue;
      if (kind == PathKind::Namespaces)
        namespace_path(id, path);
      else
        enclosing_path(id, path);
      // File the entry under every tail, the empty one first; entries stay ascending per tail.
      std::uint64_t tail = kTailHashSeed;
      index[tail].push_back(entry);
      for (auto it = path.rbegin(); it != path.rend(); ++it) {
        tail = tail_hash_step(tail, *it);
        index[tail].push_back(entry);
      }
    }
  }
  auto it = index.find(hash);
  if (it == index.end()) return {};
  return it->second;
}

}  // namespace vornik::resolve
