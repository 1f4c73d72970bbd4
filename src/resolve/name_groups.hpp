// Definitions grouped by name, with lookups by the tail of their namespace or enclosing path, so
// that "the definitions of n whose namespaces end with a, b" costs a hash lookup, not a scan of
// every definition of n.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "graph/types.hpp"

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

/// The entries of one name, ascending, and (for large groups) their index by path tails.
class NameGroup {
 public:
  using IdOf = std::function<const graph::SymbolId&(std::uint32_t)>;

  const std::vector<std::uint32_t>& entries() const noexcept { return entries_; }
  void push(std::uint32_t entry) { entries_.push_back(entry); }

  /// A superset, ascending, of the entries with a global identifier whose `kind` path ends with
  /// `tail` (an empty tail: every global entry). Callers test each entry they get.
  template <class Str>
  std::span<const std::uint32_t> candidates(PathKind kind, std::span<const Str> tail, const IdOf& id_of) const {
    if (entries_.size() <= kScanLimit) return entries_;
    return find(kind, tail_hash(tail), id_of);
  }

 private:
  // Groups this small are scanned; a larger one builds its tail index on first use.
  static constexpr std::size_t kScanLimit = 16;

  std::span<const std::uint32_t> find(PathKind kind, std::uint64_t hash, const IdOf& id_of) const;

  std::vector<std::uint32_t> entries_;
  using TailIndex = std::unordered_map<std::uint64_t, std::vector<std::uint32_t>>;
  mutable std::unique_ptr<TailIndex> by_tail_[2];
};

/// Name groups keyed by a text (views into data that outlives the map).
class NameGroups {
 public:
  void add(std::string_view name, std::uint32_t entry) { groups_[name].push(entry); }
  const NameGroup* find(std::string_view name) const {
    auto it = groups_.find(name);
    return it == groups_.end() ? nullptr : &it->second;
  }

 private:
  std::unordered_map<std::string_view, NameGroup> groups_;
};

}  // namespace vornik::resolve
