// The served languages (one row each in languages.def), their tags and file extensions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vornik {

class Language {
 public:
  // In the order of languages.def; the order is part of the contract (from_path searches in it).
  enum Value : std::uint8_t {
#define VORNIK_LANGUAGE(value, ...) value,
#include "languages.def"
  };
  static constexpr std::size_t kCount = 0
#define VORNIK_LANGUAGE(...) +1
#include "languages.def"
      ;

  constexpr Language(Value value) noexcept : value_(value) {}  // NOLINT: implicit by design
  constexpr operator Value() const noexcept { return value_; }  // switch over a Language

  /// The lowercase tag, e.g. "python".
  std::string_view as_str() const noexcept;
  /// The extensions, lowercase, without the dot, in table order.
  std::span<const std::string_view> extensions() const noexcept;

  /// The language of a path by the text after its last '.', Unicode-lowercased; none when unserved.
  static std::optional<Language> from_path(std::string_view path);
  /// Exact, case-sensitive match against the tags; none for any other text.
  static std::optional<Language> from_tag(std::string_view tag) noexcept;

  /// Every language in value order.
  static std::span<const Language> all() noexcept;

 private:
  Value value_;
};

}  // namespace vornik
