// One step of a global symbol path, and the printing and parsing of single names and steps.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornik::symbol {

/// The failure of reading a display string; each value prints as its fixed text.
enum class SymbolParseError : std::uint8_t {
  Empty,
  MalformedHeader,
  UnterminatedBacktick,
  ExpectedIdentifier,
  UnknownSuffix,
  InvalidDisambiguator,
};
std::string_view to_text(SymbolParseError error) noexcept;

/// ASCII letters and digits, '_', '+', '-' and '$'.
constexpr bool is_simple_ident_char(char32_t c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '+' ||
         c == '-' || c == '$';
}

/// The text inside a Method step: simple identifier characters only, possibly empty.
class MethodDisambiguator {
 public:
  MethodDisambiguator() = default;
  /// Validates the text; InvalidDisambiguator at the first character that is not simple.
  [[nodiscard]] static std::expected<MethodDisambiguator, SymbolParseError> make(std::string text);
  const std::string& text() const noexcept { return text_; }
  friend bool operator==(const MethodDisambiguator&, const MethodDisambiguator&) = default;

 private:
  explicit MethodDisambiguator(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

struct Descriptor {
  // The order is the rank the canonical order uses.
  enum class Kind : std::uint8_t { Namespace, Type, Term, Method, TypeParameter, Parameter, Meta, Macro };

  Kind kind = Kind::Namespace;
  std::string name;
  MethodDisambiguator disambiguator;  // Method only; empty for every other kind

  static Descriptor namespace_(std::string name) { return {Kind::Namespace, std::move(name), {}}; }
  static Descriptor type(std::string name) { return {Kind::Type, std::move(name), {}}; }
  static Descriptor term(std::string name) { return {Kind::Term, std::move(name), {}}; }
  static Descriptor method(std::string name, MethodDisambiguator disambiguator = {}) {
    return {Kind::Method, std::move(name), std::move(disambiguator)};
  }
  static Descriptor type_parameter(std::string name) { return {Kind::TypeParameter, std::move(name), {}}; }
  static Descriptor parameter(std::string name) { return {Kind::Parameter, std::move(name), {}}; }
  static Descriptor meta(std::string name) { return {Kind::Meta, std::move(name), {}}; }
  static Descriptor macro(std::string name) { return {Kind::Macro, std::move(name), {}}; }

  friend bool operator==(const Descriptor&, const Descriptor&) = default;
  /// Rank first, then name bytewise (unsigned, proper prefix first), then disambiguator.
  std::strong_ordering cmp(const Descriptor& other) const noexcept;
  friend std::strong_ordering operator<=>(const Descriptor& a, const Descriptor& b) noexcept { return a.cmp(b); }
};

/// Bytewise unsigned comparison; a proper prefix sorts first.
std::strong_ordering compare_bytes(std::string_view a, std::string_view b) noexcept;

/// One Namespace step per text, in order.
std::vector<Descriptor> namespace_descriptors(const std::vector<std::string>& names);

/// Appends a name: bare when non-empty and all simple, else in backticks with backticks doubled.
void push_ident(std::string& out, std::string_view name);
/// Appends the printed form of one step ("name/", "name#", "name(d).", "[name]", ...).
void push_descriptor(std::string& out, const Descriptor& descriptor);

/// A parsed name and the rest of the input after it.
[[nodiscard]] std::expected<std::pair<std::string, std::string_view>, SymbolParseError> parse_ident(
    std::string_view input);
/// One step and the rest of the input after it; input must not be empty.
[[nodiscard]] std::expected<std::pair<Descriptor, std::string_view>, SymbolParseError> parse_descriptor(
    std::string_view input);

/// Debug forms: Namespace("a"), Method { name: "f", disambiguator: MethodDisambiguator("") }, [..].
std::string debug_text(const Descriptor& descriptor);
std::string debug_text(const std::vector<Descriptor>& descriptors);
std::string debug_text(const MethodDisambiguator& disambiguator);
/// A text in double quotes with the debug escapes.
std::string debug_quoted(std::string_view text);

}  // namespace vornik::symbol
