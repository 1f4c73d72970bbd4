// Tail indexes of large name groups, built on first use.
#include "resolve/name_groups.hpp"

#include <algorithm>

#include "resolve/support.hpp"
#include "resolve/text_hash.hpp"

namespace vornik::resolve {

// This folds one segment's hash into the running hash and then mixes the result. Because the order
// of folding matters, a chain taken from the last segment back gives each tail of a path its own
// hash.
std::uint64_t tail_hash_step(std::uint64_t hash, std::string_view segment) noexcept {
  std::uint64_t h = hash ^ (text_hash(segment) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2));
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

NamespaceFilter NamespaceFilter::of(const graph::SymbolId& id) {
  NamespaceFilter filter;
  const auto* global = id.as_global();
  if (global == nullptr) return filter;
  filter.is_global = true;
  // From the last step back: the first two Namespace names met are the tails' elements.
  std::uint64_t hash = kTailHashSeed;
  // For the path a::b::c, tails[0] is step(seed, c) and tails[1] is step(that 64-bit hash, b),
  // each cut to its low 32 bits. The depth still counts all 3 namespaces.
  for (auto it = global->descriptors.rbegin(); it != global->descriptors.rend(); ++it) {
    if (it->kind != symbol::Descriptor::Kind::Namespace) continue;
    if (filter.depth < 2) {
      hash = tail_hash_step(hash, it->name);
      filter.tails[filter.depth] = static_cast<std::uint32_t>(hash);
    }
    ++filter.depth;
  }
  return filter;
}

namespace {

// Mixing the group in sends the same tail in different groups to different home slots.
std::uint64_t slot_hash(std::uint32_t group, std::uint64_t hash) noexcept {
  std::uint64_t h = hash ^ (std::uint64_t{group} * 0x9e3779b97f4a7c15ULL);
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  return h ^ (h >> 29);
}

}  // namespace

// This uses the same linear probing as the interner. The search ends at an empty slot or at one
// whose group and hash both match, and add_tail_slot keeps the table at most half full so an empty
// slot always exists.
std::size_t NameGroups::tail_slot_of(std::uint32_t group, std::uint64_t hash) const {
  const std::size_t mask = tail_slots_.size() - 1;
  for (std::size_t at = slot_hash(group, hash) & mask;; at = (at + 1) & mask) {
    const TailSlot& slot = tail_slots_[at];
    if (slot.group == kNoGroup || (slot.group == group && slot.hash == hash)) return at;
  }
}

void NameGroups::add_tail_slot(const TailSlot& slot) const {
  // The table grows at half load, doubling from 64, and every occupied slot is probed into the new
  // table again.
  if ((tail_count_ + 1) * 2 > tail_slots_.size()) {
    std::vector<TailSlot> old = std::move(tail_slots_);
    tail_slots_.assign(old.empty() ? 64 : old.size() * 2, TailSlot{});
    for (const TailSlot& moved : old)
      if (moved.group != kNoGroup) tail_slots_[tail_slot_of(moved.group, moved.hash)] = moved;
  }
  tail_slots_[tail_slot_of(slot.group, slot.hash)] = slot;
  ++tail_count_;
}

void NameGroups::index_tails(std::uint32_t group) const {
  // The low bit of a group is its path kind, and the rest is the key whose entries are indexed.
  const auto kind = static_cast<PathKind>(group & 1);
  // The entry under every tail of its path, the empty one first; sorted by tail, stably, so the
  // entries of one tail stay ascending.
  struct Filed {
    std::uint64_t hash;
    std::uint32_t entry;
  };
  std::vector<Filed> filed;
  std::vector<std::string_view> path;
  for (std::uint32_t entry : entries(group >> 1)) {
    const graph::SymbolId& id = id_of_(entry);
    if (!id.is_global()) continue;
    if (kind == PathKind::Namespaces)
      namespace_path(id, path);
    else
      enclosing_path(id, path);
    // Each entry is filed under the seed, which stands for the empty tail, and then under each
    // longer suffix. For the path [x, y], that gives seed, then step(seed, y), then
    // step(step(seed, y), x). Ids that are not global are skipped.
    std::uint64_t tail = kTailHashSeed;
    filed.push_back({tail, entry});
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      tail = tail_hash_step(tail, *it);
      filed.push_back({tail, entry});
    }
  }
  std::ranges::stable_sort(filed, {}, &Filed::hash);
  // After sorting, each run of equal hashes is copied into tail_entries_ as one contiguous range,
  // and that range gets one slot.
  for (std::size_t run = 0; run < filed.size();) {
    const auto begin = static_cast<std::uint32_t>(tail_entries_.size());
    const std::uint64_t hash = filed[run].hash;
    for (; run < filed.size() && filed[run].hash == hash; ++run) tail_entries_.push_back(filed[run].entry);
    add_tail_slot(TailSlot{hash, group, begin, static_cast<std::uint32_t>(tail_entries_.size())});
  }
}

std::span<const std::uint32_t> NameGroups::find_tail(std::uint32_t key, PathKind kind, std::uint64_t hash) const {
  const std::uint32_t group = key * 2 + static_cast<std::uint32_t>(kind);
  // A group is indexed on its first query and marked even when it yields nothing, so it is never
  // indexed twice.
  if (indexed_.size() <= group) indexed_.resize(std::size_t{group} + 1, false);
  if (!indexed_[group]) {
    indexed_[group] = true;
    index_tails(group);
  }
  // No slots exist yet when every group indexed so far filed no entries.
  if (tail_slots_.empty()) return {};
  const TailSlot& slot = tail_slots_[tail_slot_of(group, hash)];
  if (slot.group == kNoGroup) return {};
  return std::span(tail_entries_).subspan(slot.begin, slot.end - slot.begin);
}

}  // namespace vornik::resolve
