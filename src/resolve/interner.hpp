// Texts to dense ids (0, 1, 2, ... in order of first sight) in one open-addressing table: the
// resolvers look up every name of every file, and a node per entry would cost more than the lookups.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornik::resolve {

class Interner {
 public:
  /// The id of `text`, added when new (the interner keeps its own copy).
  std::uint32_t intern(std::string_view text);
  /// The id of `text`, or none.
  [[nodiscard]] std::optional<std::uint32_t> find(std::string_view text) const;
  std::size_t size() const noexcept { return count_; }

 private:
  // A slot holds where its text sits in the arena, so a probe touches the slot and the arena
  // only, not the scattered strings the text was copied from.
  struct Slot {
    std::uint64_t hash = 0;
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t id = kEmpty;
  };
  static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};

  void grow();
  std::size_t slot_of(std::string_view text, std::uint64_t hash) const;

  std::vector<Slot> slots_;  // power-of-two size, at most half full
  std::string arena_;        // every text, back to back
  std::size_t count_ = 0;
};

}  // namespace vornik::resolve
