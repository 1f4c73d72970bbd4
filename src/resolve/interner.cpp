// Linear probing over a power-of-two table kept at most half full.
#include "resolve/interner.hpp"

#include <functional>

namespace vornik::resolve {

std::size_t Interner::slot_of(std::string_view text, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.id == kEmpty ||
        (slot.hash == hash && std::string_view(arena_).substr(slot.offset, slot.length) == text))
      return at;
  }
}

void Interner::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.id == kEmpty) continue;
    std::size_t at = slot.hash & mask;
    while (slots_[at].id != kEmpty) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

std::uint32_t Interner::intern(std::string_view text) {
  if ((count_ + 1) * 2 > slots_.size()) grow();
  const std::uint64_t hash = std::hash<std::string_view>{}(text);
  Slot& slot = slots_[slot_of(text, hash)];
  if (slot.id == kEmpty) {
    slot = Slot{hash, arena_.size(), static_cast<std::uint32_t>(text.size()), static_cast<std::uint32_t>(count_++)};
    arena_.append(text);
  }
  return slot.id;
}

std::optional<std::uint32_t> Interner::find(std::string_view text) const {
  if (slots_.empty()) return std::nullopt;
  const Slot& slot = slots_[slot_of(text, std::hash<std::string_view>{}(text))];
  if (slot.id == kEmpty) return std::nullopt;
  return slot.id;
}

}  // namespace vornik::resolve
