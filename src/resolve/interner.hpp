// Texts to dense ids (0, 1, 2, ... in order of first sight) in one open-addressing table: the
// resolvers look up every name of every file, and a node per entry would cost more than the lookups.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resolve/text_hash.hpp"

namespace vornik::resolve {

class Interner {
 public:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  /// The id of `text`, added when new (the interner keeps its own copy).
  std::uint32_t intern(std::string_view text) { return intern(text, hash_of(text)); }
  /// The ids of texts 0 .. out.size()-1 as intern gives them one after another (kNone where
  /// text_of gives none), with each text's slot fetched a few texts ahead.
  template <class TextOf>
  void intern_all(TextOf text_of, std::span<std::uint32_t> out);
  /// The id of `text`, or none.
  [[nodiscard]] std::optional<std::uint32_t> find(std::string_view text) const;
  /// The ids of texts 0 .. out.size()-1 (kNone for a text not interned), as find gives them; the
  /// lookups overlap, so a batch costs far less than one miss per text in a table out of cache.
  template <class TextOf>
  void find_all(TextOf text_of, std::span<std::uint32_t> out) const;
  std::size_t size() const noexcept { return count_; }
  /// Forgets every text but keeps the memory, for the next batch of texts.
  void clear() noexcept;

 private:
  // 16 bytes: four slots a cache line. The text's length sits before it in the arena, so a probe
  // touches the slot and the arena only, not the scattered strings the text was copied from.
  struct Slot {
    std::uint64_t offset = 0;  // of the length in the arena
    std::uint32_t tag = 0;     // high half of the hash
    std::uint32_t id = kNone;
  };
  using Length = std::uint64_t;

  static std::uint64_t hash_of(std::string_view text) noexcept { return text_hash(text); }
  // The slot keeps the hash's high half, and the home slot comes from it, so growing needs no
  // text hashed again.
  static std::uint32_t tag_of(std::uint64_t hash) noexcept { return static_cast<std::uint32_t>(hash >> 32); }
  void grow();
  std::uint32_t intern(std::string_view text, std::uint64_t hash);
  bool holds(const Slot& slot, std::uint32_t tag, std::string_view text) const noexcept;
  std::size_t slot_of(std::string_view text, std::uint64_t hash) const;

  std::vector<Slot> slots_;  // power-of-two size, at most half full
  std::string arena_;        // every text after its length, back to back
  std::size_t count_ = 0;
};

inline bool Interner::holds(const Slot& slot, std::uint32_t tag, std::string_view text) const noexcept {
  if (slot.tag != tag) return false;
  Length length = 0;
  std::memcpy(&length, arena_.data() + slot.offset, sizeof length);
  return length == text.size() && std::memcmp(arena_.data() + slot.offset + sizeof length, text.data(), length) == 0;
}

template <class TextOf>
void Interner::find_all(TextOf text_of, std::span<std::uint32_t> out) const {
  const std::size_t count = out.size();
  if (slots_.empty()) {
    std::fill(out.begin(), out.end(), kNone);
    return;
  }
  // Three stages kAhead texts apart: hash and fetch the home slot; fetch the text a matching home
  // slot points at; probe. The hashes wait in a ring.
  constexpr std::size_t kAhead = 8;
  std::uint64_t hashes[2 * kAhead];
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t step = 0; step < count + 2 * kAhead; ++step) {
    // Latest stage first: the ring slot the first stage fills is the one the last one frees.
    if (step >= 2 * kAhead) {
      const std::size_t item = step - 2 * kAhead;
      out[item] = slots_[slot_of(text_of(item), hashes[item % (2 * kAhead)])].id;
    }
    if (step >= kAhead && step - kAhead < count) {
      const std::uint64_t hash = hashes[(step - kAhead) % (2 * kAhead)];
      const Slot& home = slots_[tag_of(hash) & mask];
      if (home.id != kNone && home.tag == tag_of(hash)) __builtin_prefetch(arena_.data() + home.offset);
    }
    if (step < count) {
      const std::uint64_t hash = hash_of(text_of(step));
      hashes[step % (2 * kAhead)] = hash;
      __builtin_prefetch(&slots_[tag_of(hash) & mask]);
    }
  }
}

template <class TextOf>
void Interner::intern_all(TextOf text_of, std::span<std::uint32_t> out) {
  constexpr std::size_t kAhead = 8;
  std::uint64_t hashes[kAhead];  // a ring: the text kAhead on takes the place of the current one
  auto fetch = [&](std::size_t item) {
    const std::optional<std::string_view> text = text_of(item);
    if (!text) return;
    const std::uint64_t hash = hash_of(*text);
    hashes[item % kAhead] = hash;
    if (!slots_.empty()) __builtin_prefetch(&slots_[tag_of(hash) & (slots_.size() - 1)]);
  };
  for (std::size_t item = 0; item < kAhead && item < out.size(); ++item) fetch(item);
  for (std::size_t item = 0; item < out.size(); ++item) {
    const std::optional<std::string_view> text = text_of(item);
    const std::uint64_t hash = hashes[item % kAhead];
    if (item + kAhead < out.size()) fetch(item + kAhead);
    out[item] = text ? intern(*text, hash) : kNone;
  }
}

}  // namespace vornik::resolve
