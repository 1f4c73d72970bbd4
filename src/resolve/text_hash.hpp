// The hash of the resolvers' tables of names and paths.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vornik::resolve {

/// Names and path segments are short: a word at a time, inline, costs a fraction of the library's
/// out-of-line byte hash, which the resolvers called for every name of every file. The final
/// avalanche spreads every input bit over the high half, which the tables probe by.
inline std::uint64_t text_hash(std::string_view text) noexcept {
  static_assert(std::endian::native == std::endian::little, "words are read little-endian");
  constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;
  const char* data = text.data();
  std::size_t size = text.size();
  std::uint64_t h = (size + 1) * kMultiplier;
  for (; size >= 8; data += 8, size -= 8) {
    std::uint64_t word;
    std::memcpy(&word, data, 8);
    h = std::rotl((h ^ word) * kMultiplier, 29);
  }
  // The last 1-7 bytes in fixed-size reads, which may overlap bytes already taken: with the
  // length above, a text's reads still tell it from every other text's.
  std::uint64_t tail = 0;
  if (size != 0 && text.size() >= 8) {
    std::memcpy(&tail, text.data() + text.size() - 8, 8);
  } else if (size >= 4) {
    std::uint32_t low;
    std::uint32_t high;
    std::memcpy(&low, data, 4);
    std::memcpy(&high, data + size - 4, 4);
    tail = low | std::uint64_t{high} << 32;
  } else if (size != 0) {
    const auto byte = [&](std::size_t at) { return std::uint64_t{static_cast<unsigned char>(data[at])}; };
    tail = byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16;
  }
  h = (h ^ tail) * kMultiplier;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

}  // namespace vornik::resolve
