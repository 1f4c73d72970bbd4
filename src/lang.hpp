// The 23 served languages, their tags and file extensions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vornik {

class Language {
 public:
  // Values 0..22; the order is part of the contract (from_path searches in it).
  enum Value : std::uint8_t {
    Rust, TypeScript, JavaScript, Python, Go, Shell, C, Cpp, Java, Ruby, Php, Swift,
    Kotlin, Solidity, Sql, Hcl, CSharp, Scala, Dart, Lua, Luau, Pascal, Svelte,
  };
  static constexpr std::size_t kCount = 23;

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
