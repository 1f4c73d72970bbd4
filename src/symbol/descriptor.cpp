// Descriptor values: the disambiguator rule, the canonical step order and namespace steps.
#include "symbol/descriptor.hpp"

#include <algorithm>
#include <cstring>

namespace vornik::symbol {

std::string_view to_text(SymbolParseError error) noexcept {
  switch (error) {
    case SymbolParseError::Empty: return "empty symbol string";
    case SymbolParseError::MalformedHeader: return "malformed symbol header: not enough tokens";
    case SymbolParseError::UnterminatedBacktick: return "unterminated backtick-quoted identifier";
    case SymbolParseError::ExpectedIdentifier: return "expected an identifier";
    case SymbolParseError::UnknownSuffix: return "unknown or missing descriptor suffix";
    case SymbolParseError::InvalidDisambiguator: return "invalid method disambiguator";
  }
  return {};
}

std::expected<MethodDisambiguator, SymbolParseError> MethodDisambiguator::make(std::string text) {
  // Simple characters are ASCII, so checking bytes checks characters.
  for (char c : text)
    if (!is_simple_ident_char(static_cast<unsigned char>(c))) return std::unexpected(SymbolParseError::InvalidDisambiguator);
  return MethodDisambiguator(std::move(text));
}

std::strong_ordering compare_bytes(std::string_view a, std::string_view b) noexcept {
  const std::size_t common = std::min(a.size(), b.size());
  if (common != 0) {
    // memcmp compares as unsigned char, which is the order we want.
    const int c = std::memcmp(a.data(), b.data(), common);
    if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return a.size() <=> b.size();
}

std::strong_ordering Descriptor::cmp(const Descriptor& other) const noexcept {
  if (auto c = kind <=> other.kind; c != 0) return c;
  if (auto c = compare_bytes(name, other.name); c != 0) return c;
  // Only Method steps carry a disambiguator; for the others both are empty.
  return compare_bytes(disambiguator.text(), other.disambiguator.text());
}

std::vector<Descriptor> namespace_descriptors(const std::vector<std::string>& names) {
  std::vector<Descriptor> descriptors;
  descriptors.reserve(names.size());
  for (const std::string& name : names) descriptors.push_back(Descriptor::namespace_(name));
  return descriptors;
}

}  // namespace vornik::symbol
