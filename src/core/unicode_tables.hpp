// Unicode facts the core needs, generated from the character database
// (scripts/gen_unicode_tables.py writes unicode_tables.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace vornik::unicode {

/// An inclusive range of code points.
struct CodeRange {
  char32_t first;
  char32_t last;
};

/// Characters with the White_Space property, sorted.
std::span<const CodeRange> white_space() noexcept;
/// Characters debug text writes as \u{...}: categories Cc, Cf, Cs, Co, Cn, Zl, Zp, Zs (not U+0020)
/// and Grapheme_Extend, sorted.
std::span<const CodeRange> debug_escaped() noexcept;
/// Characters with the Uppercase property, sorted.
std::span<const CodeRange> uppercase() noexcept;
/// The full lowercase of a non-ASCII character when it is all ASCII (the Kelvin sign gives "k").
std::optional<std::string_view> ascii_lowercase_of(char32_t code) noexcept;

inline bool in_ranges(std::span<const CodeRange> table, char32_t code) noexcept {
  auto it = std::upper_bound(table.begin(), table.end(), code,
                             [](char32_t c, const CodeRange& range) { return c < range.first; });
  return it != table.begin() && code <= std::prev(it)->last;
}

inline bool is_white_space(char32_t code) noexcept { return in_ranges(white_space(), code); }
inline bool is_uppercase(char32_t code) noexcept { return in_ranges(uppercase(), code); }

/// Decodes one UTF-8 character at the start of `text`; sets `length` to the bytes used.
/// A malformed sequence decodes as its first byte alone (length 1) and returns none.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& length) noexcept;

}  // namespace vornik::unicode
