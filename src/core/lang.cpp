// The language table and the path rule that picks a front end.
#include "core/lang.hpp"

#include <array>
#include <string>

#include "core/unicode_tables.hpp"

namespace vornik {

namespace {

struct LanguageRow {
  std::string_view tag;
  std::span<const std::string_view> extensions;
};

// The extensions of each language, one array per row of languages.def.
#define VORNIK_LANGUAGE(value, tag, grammar, ...) constexpr std::string_view k##value##Extensions[] = {__VA_ARGS__};
#include "languages.def"

// Indexed by Language::Value.
constexpr std::array<LanguageRow, Language::kCount> kTable = {{
#define VORNIK_LANGUAGE(value, tag, ...) {tag, k##value##Extensions},
#include "languages.def"
}};

constexpr std::array<Language, Language::kCount> kAll = {
#define VORNIK_LANGUAGE(value, ...) Language::value,
#include "languages.def"
};

constexpr std::size_t kLongestExtension = [] {
  std::size_t longest = 0;
  for (const LanguageRow& row : kTable)
    for (std::string_view extension : row.extensions) longest = extension.size() > longest ? extension.size() : longest;
  return longest;
}();

// The full Unicode lowercase of `text` when it can still equal an extension. Extensions are
// ASCII, so a character whose lowercase holds anything non-ASCII rules out every match; the only
// non-ASCII characters that lowercase to ASCII are listed in the generated table (the Kelvin sign).
std::optional<std::string> lowercase_if_ascii(std::string_view text) {
  std::string lower;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      lower.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : static_cast<char>(byte));
      ++pos;
    } else {
      std::size_t length = 0;
      auto code = unicode::decode_utf8(text.substr(pos), length);
      if (!code) return std::nullopt;
      auto ascii = unicode::ascii_lowercase_of(*code);
      if (!ascii) return std::nullopt;
      lower.append(*ascii);
      pos += length;
    }
    if (lower.size() > kLongestExtension) return std::nullopt;
  }
  return lower;
}

}  // namespace

std::string_view Language::as_str() const noexcept { return kTable[value_].tag; }

std::span<const std::string_view> Language::extensions() const noexcept { return kTable[value_].extensions; }

std::optional<Language> Language::from_path(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::string_view tail = dot == std::string_view::npos ? path : path.substr(dot + 1);
  const auto lower = lowercase_if_ascii(tail);
  if (!lower) return std::nullopt;
  for (Language language : kAll)
    for (std::string_view extension : language.extensions())
      if (extension == *lower) return language;
  return std::nullopt;
}

std::optional<Language> Language::from_tag(std::string_view tag) noexcept {
  for (Language language : kAll)
    if (language.as_str() == tag) return language;
  return std::nullopt;
}

std::span<const Language> Language::all() noexcept { return kAll; }

}  // namespace vornik
