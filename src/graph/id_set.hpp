// A set of identifiers by value that points into records outliving it. One table sized from the
// known count (open addressing), where a node-based set allocates once per identifier.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <vector>

#include "symbol/id.hpp"

namespace vornik::graph {

class IdSet {
 public:
  /// The table comes from the thread's spare ones when one is free: every file's facts build a few
  /// sets, and for a large file each fresh table would be a large allocation of its own.
  explicit IdSet(std::size_t expected);
  IdSet(IdSet&&) noexcept = default;
  IdSet& operator=(IdSet&& other) noexcept {
    give_back();
    slots_ = std::move(other.slots_);
    used_ = other.used_;
    return *this;
  }
  ~IdSet() { give_back(); }

  /// Adds `id` (kept as a pointer); false when an equal identifier is in already.
  bool insert(const symbol::SymbolId* id) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = id->hash() & mask;; at = (at + 1) & mask) {
      const symbol::SymbolId* slot = slots_[at];
      if (slot == nullptr) {
        slots_[at] = id;
        ++used_;
        return true;
      }
      if (same(*slot, *id)) return false;
    }
  }

  bool contains(const symbol::SymbolId& id) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = id.hash() & mask;; at = (at + 1) & mask) {
      const symbol::SymbolId* slot = slots_[at];
      if (slot == nullptr) return false;
      if (same(*slot, id)) return true;
    }
  }

 private:
  static bool same(const symbol::SymbolId& a, const symbol::SymbolId& b) noexcept {
    return a.same_handle(b) || (a.hash() == b.hash() && a == b);
  }

  void grow() {
    std::vector<const symbol::SymbolId*> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const symbol::SymbolId* id : old) {
      if (id == nullptr) continue;
      std::size_t at = id->hash() & mask;
      while (slots_[at] != nullptr) at = (at + 1) & mask;
      slots_[at] = id;
    }
  }

  void give_back() noexcept;

  std::vector<const symbol::SymbolId*> slots_;
  std::size_t used_ = 0;
};

}  // namespace vornik::graph
