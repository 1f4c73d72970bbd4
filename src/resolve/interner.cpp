// Linear probing over a power-of-two table kept at most half full.
#include "resolve/interner.hpp"

#include <algorithm>

namespace vornik::resolve {

// Probing starts at the home slot taken from the hash's high half and steps forward, wrapping at
// the end. It stops at the first empty slot or at the one already holding the text. The loop
// always ends because intern grows the table before it gets more than half full.
std::size_t Interner::slot_of(std::string_view text, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint32_t tag = tag_of(hash);
  for (std::size_t at = tag & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.id == kNone || holds(slot, tag, text)) return at;
  }
}

void Interner::grow() {
  std::vector<Slot> old = std::move(slots_);
  // The table doubles, starting at 64 slots. Each old slot is placed again from its stored tag
  // alone, with no text hashed or compared, since the old entries are all distinct.
  slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.id == kNone) continue;
    std::size_t at = slot.tag & mask;
    while (slots_[at].id != kNone) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

std::uint32_t Interner::intern(std::string_view text, std::uint64_t hash) {
  // The table grows while one more entry would fill more than half of it. For example, 32 entries
  // in 64 slots gives 33 * 2 = 66 > 64, so the table becomes 128 slots. An empty table gives 2 >
  // 0, so it becomes 64 slots.
  if ((count_ + 1) * 2 > slots_.size()) grow();
  Slot& slot = slots_[slot_of(text, hash)];
  if (slot.id == kNone) {
    // The id is the count before this text, which keeps ids dense and in order of first sight.
    slot = Slot{arena_.size(), tag_of(hash), static_cast<std::uint32_t>(count_++)};
    const Length length = text.size();
    // The length is stored as raw bytes ahead of the text, and holds reads it back with memcpy.
    arena_.append(reinterpret_cast<const char*>(&length), sizeof length);
    arena_.append(text);
  }
  return slot.id;
}

void Interner::clear() noexcept {
  // A table grown for one large batch would cost every small batch after it a sweep of its size.
  constexpr std::size_t kKeptSlots = 4096;
  if (slots_.size() > kKeptSlots)
    slots_ = {};
  else
    std::fill(slots_.begin(), slots_.end(), Slot{});
  arena_.clear();
  count_ = 0;
}

std::optional<std::uint32_t> Interner::find(std::string_view text) const {
  // On an empty table the mask would wrap around, so no probe is made.
  if (slots_.empty()) return std::nullopt;
  const Slot& slot = slots_[slot_of(text, hash_of(text))];
  if (slot.id == kNone) return std::nullopt;
  return slot.id;
}

}  // namespace vornik::resolve
