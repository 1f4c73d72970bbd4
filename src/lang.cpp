// The language table and the path rule that picks a front end.
#include "lang.hpp"

#include <array>
#include <string>

#include "unicode_tables.hpp"

namespace vornik {

namespace {

// One row per language: its tag and its extensions, lowercase and without the dot.
struct LanguageRow {
  std::string_view tag;
  std::span<const std::string_view> extensions;
};

// Each entry must be lowercase ASCII and no longer than kLongestExtension, or from_path can never
// match it.
constexpr std::string_view kRust[] = {"rs"};
constexpr std::string_view kTypeScript[] = {"ts", "tsx"};
constexpr std::string_view kJavaScript[] = {"js", "jsx", "mjs", "cjs"};
constexpr std::string_view kPython[] = {"py", "pyi"};
constexpr std::string_view kGo[] = {"go"};
constexpr std::string_view kShell[] = {"sh", "bash", "zsh"};
constexpr std::string_view kC[] = {"c", "h"};
constexpr std::string_view kCpp[] = {"cc", "cpp", "cxx", "hh", "hpp", "hxx"};
constexpr std::string_view kJava[] = {"java"};
constexpr std::string_view kRuby[] = {"rb"};
constexpr std::string_view kPhp[] = {"php"};
constexpr std::string_view kSwift[] = {"swift"};
constexpr std::string_view kKotlin[] = {"kt", "kts"};
constexpr std::string_view kSolidity[] = {"sol"};
constexpr std::string_view kSql[] = {"sql"};
constexpr std::string_view kHcl[] = {"tf", "hcl", "tfvars"};
constexpr std::string_view kCSharp[] = {"cs"};
constexpr std::string_view kScala[] = {"scala", "sc"};
constexpr std::string_view kDart[] = {"dart"};
constexpr std::string_view kLua[] = {"lua"};
constexpr std::string_view kLuau[] = {"luau"};
constexpr std::string_view kPascal[] = {"pas", "dpr", "dpk", "lpr"};
constexpr std::string_view kSvelte[] = {"svelte"};

// Indexed by Language::Value.
constexpr std::array<LanguageRow, Language::kCount> kTable = {{
    {"rust", kRust},         {"typescript", kTypeScript}, {"javascript", kJavaScript}, {"python", kPython},
    {"go", kGo},             {"shell", kShell},           {"c", kC},                   {"cpp", kCpp},
    {"java", kJava},         {"ruby", kRuby},             {"php", kPhp},               {"swift", kSwift},
    {"kotlin", kKotlin},     {"solidity", kSolidity},     {"sql", kSql},               {"hcl", kHcl},
    {"csharp", kCSharp},     {"scala", kScala},           {"dart", kDart},             {"lua", kLua},
    {"luau", kLuau},         {"pascal", kPascal},         {"svelte", kSvelte},
}};

// Same order as kTable. from_path and from_tag scan in this order, so if two languages shared an
// extension, the first one listed would win.
constexpr std::array<Language, Language::kCount> kAll = {
    Language::Rust,   Language::TypeScript, Language::JavaScript, Language::Python, Language::Go,
    Language::Shell,  Language::C,          Language::Cpp,        Language::Java,   Language::Ruby,
    Language::Php,    Language::Swift,      Language::Kotlin,     Language::Solidity, Language::Sql,
    Language::Hcl,    Language::CSharp,     Language::Scala,      Language::Dart,   Language::Lua,
    Language::Luau,   Language::Pascal,     Language::Svelte,
};

// The length of the longest listed extensions ("tfvars", "svelte"). Raise it when adding a longer
// one.
constexpr std::size_t kLongestExtension = 6;

// The full Unicode lowercase of `text` when it can still equal an extension. Extensions are
// ASCII, so a character whose lowercase holds anything non-ASCII rules out every match; the only
// non-ASCII characters that lowercase to ASCII are listed in the generated table (the Kelvin sign).
std::optional<std::string> lowercase_if_ascii(std::string_view text) {
  // ASCII bytes fold only A to Z. Other bytes are decoded as UTF-8 and kept only when their
  // lowercase is ASCII, so "RS" becomes "rs", and a tail with invalid UTF-8 gives none.
  std::string lower;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      lower.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : static_cast<char>(byte));
      ++pos;
    } else {
      std::size_t length = 0;
      // decode_utf8 reports the bytes it consumed in length, which then advances pos.
      auto code = unicode::decode_utf8(text.substr(pos), length);
      if (!code) return std::nullopt;
      auto ascii = unicode::ascii_lowercase_of(*code);
      if (!ascii) return std::nullopt;
      lower.append(*ascii);
      pos += length;
    }
    // Checked after each character, so a long tail stops early: "markdown" gives up at its seventh
    // character.
    if (lower.size() > kLongestExtension) return std::nullopt;
  }
  return lower;
}

}  // namespace

// value_ indexes kTable directly, so kTable must follow Language's value order.
std::string_view Language::as_str() const noexcept { return kTable[value_].tag; }

std::span<const std::string_view> Language::extensions() const noexcept { return kTable[value_].extensions; }

std::optional<Language> Language::from_path(std::string_view path) {
  // Only the text after the last dot is tried, or the whole path when there is no dot. "Main.RS"
  // gives "rs" and Rust. "lib.v2/Makefile" gives "v2/Makefile", which is longer than any
  // extension, so none. "file." gives an empty tail, which matches nothing.
  const std::size_t dot = path.rfind('.');
  const std::string_view tail = dot == std::string_view::npos ? path : path.substr(dot + 1);
  const auto lower = lowercase_if_ascii(tail);
  if (!lower) return std::nullopt;
  for (Language language : kAll)
    for (std::string_view extension : language.extensions())
      if (extension == *lower) return language;
  return std::nullopt;
}

// Exact, case-sensitive match against the tags, so "Rust" gives none.
std::optional<Language> Language::from_tag(std::string_view tag) noexcept {
  for (Language language : kAll)
    if (language.as_str() == tag) return language;
  return std::nullopt;
}

// All languages in kTable order.
std::span<const Language> Language::all() noexcept { return kAll; }

}  // namespace vornik
