// Definitions grouped by name, with lookups by the tail of their namespace or enclosing path, so
// that "the definitions of n whose namespaces end with a, b" costs a hash lookup, not a scan of
// every definition of n.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "graph/types.hpp"
#include "resolve/buckets.hpp"

namespace vornik::resolve {

/// Which path of an identifier a tail lookup reads: the Namespace names, or every step but the last.
enum class PathKind : std::uint8_t { Namespaces, Enclosing };

/// Up to two distinct entries; `count` 2 stands for "two or more".
struct FirstTwo {
  std::uint32_t count = 0;
  std::uint32_t first = 0;
  std::uint32_t second = 0;

  void add(std::uint32_t entry) noexcept {
    if (count == 0) {
      first = entry;
      count = 1;
    } else if (count == 1 && entry != first) {
      second = entry;
      count = 2;
    }
  }
  bool is_full() const noexcept { return count == 2; }
};

/// Hash of a path tail as the index files it; tails are hashed from their last element backwards.
std::uint64_t tail_hash_step(std::uint64_t hash, std::string_view segment) noexcept;
inline constexpr std::uint64_t kTailHashSeed = 0x9e3779b97f4a7c15ULL;

template <class Str>
std::uint64_t tail_hash(std::span<const Str> tail) noexcept {
  std::uint64_t hash = kTailHashSeed;
  for (auto it = tail.rbegin(); it != tail.rend(); ++it) hash = tail_hash_step(hash, std::string_view(*it));
  return hash;
}

/// A compact summary of an identifier's Namespace names that rules out most tails without
/// touching the identifier itself (each identifier lives in its own allocation).
struct NamespaceFilter {
  std::uint32_t tails[2] = {};  // low halves of the tail_hash of the last name and of the last two
  std::uint32_t depth = 0;      // number of Namespace names
  bool is_global = false;

  static NamespaceFilter of(const graph::SymbolId& id);
  /// False when the identifier's namespaces certainly do not end with a tail of `tail_size`
  /// names hashing to `hash` (an empty tail: true for any global identifier).
  bool may_end_with(std::size_t tail_size, std::uint64_t hash) const noexcept {
    if (!is_global || depth < tail_size) return false;
    if (tail_size == 0 || tail_size > 2) return true;
    return tails[tail_size - 1] == static_cast<std::uint32_t>(hash);
  }
};

/// Entries grouped by a key id (an interned name), ascending within each group.
class NameGroups {
 public:
  using IdOf = std::function<const graph::SymbolId&(std::uint32_t)>;

  NameGroups() = default;
  /// Groups entries 0 .. entry_count-1 under key_of(entry); a key >= key_count leaves the entry
  /// out. `id_of` gives an entry's identifier when a tail index is built.
  template <class KeyOf>
  NameGroups(std::size_t key_count, std::size_t entry_count, KeyOf key_of, IdOf id_of)
      : groups_(Buckets::build(key_count, entry_count, key_of)), id_of_(std::move(id_of)) {}

  std::span<const std::uint32_t> entries(std::uint32_t key) const { return groups_.of(key); }
  /// Every group's entries back to back: entries(key) starts at offset(key). Data a caller keeps
  /// in this order lies side by side for one group.
  std::span<const std::uint32_t> all_entries() const { return groups_.items(); }
  std::size_t offset(std::uint32_t key) const { return groups_.begin(key); }

  /// A superset, ascending, of the entries of `key` with a global identifier whose `kind` path
  /// ends with `tail` (an empty tail: every global entry). Callers test each entry they get.
  template <class Str>
  std::span<const std::uint32_t> candidates(std::uint32_t key, PathKind kind, std::span<const Str> tail) const {
    const auto group = entries(key);
    if (group.size() <= kScanLimit) return group;
    return find_tail(key, kind, tail_hash(tail));
  }

 private:
  // Groups this small are scanned; a larger one builds its tail index on first use.
  static constexpr std::size_t kScanLimit = 16;

  // The entries a group files under one tail: tail_entries_[begin .. end). Every indexed group's
  // tails share one open-addressing table, so a lookup touches a slot and the entries only.
  struct TailSlot {
    std::uint64_t hash = 0;
    std::uint32_t group = kNoGroup;  // key * 2 + kind
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
  };
  static constexpr std::uint32_t kNoGroup = ~std::uint32_t{0};

  std::span<const std::uint32_t> find_tail(std::uint32_t key, PathKind kind, std::uint64_t hash) const;
  void index_tails(std::uint32_t group) const;
  void add_tail_slot(const TailSlot& slot) const;
  std::size_t tail_slot_of(std::uint32_t group, std::uint64_t hash) const;

  Buckets groups_;
  IdOf id_of_;
  mutable std::vector<bool> indexed_;               // per key * 2 + kind
  mutable std::vector<TailSlot> tail_slots_;        // power-of-two size, at most half full
  mutable std::size_t tail_count_ = 0;
  mutable std::vector<std::uint32_t> tail_entries_;
};

}  // namespace vornik::resolve
