// The language table: tags, extensions and the path rule.
#include <gtest/gtest.h>

#include <string>

#include "core/lang.hpp"

namespace vornik {
namespace {

// Listed in enum value order: the index is the Language value, and the extensions are in the order
// extensions() yields them.
const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> kExpectedTable = {
    {"rust", {"rs"}},
    {"typescript", {"ts", "tsx"}},
    {"javascript", {"js", "jsx", "mjs", "cjs"}},
    {"python", {"py", "pyi"}},
    {"go", {"go"}},
    {"shell", {"sh", "bash", "zsh"}},
    {"c", {"c", "h"}},
    {"cpp", {"cc", "cpp", "cxx", "hh", "hpp", "hxx"}},
    {"java", {"java"}},
    {"ruby", {"rb"}},
    {"php", {"php"}},
    {"swift", {"swift"}},
    {"kotlin", {"kt", "kts"}},
    {"solidity", {"sol"}},
    {"sql", {"sql"}},
    {"hcl", {"tf", "hcl", "tfvars"}},
    {"csharp", {"cs"}},
    {"scala", {"scala", "sc"}},
    {"dart", {"dart"}},
    {"lua", {"lua"}},
    {"luau", {"luau"}},
    {"pascal", {"pas", "dpr", "dpk", "lpr"}},
    {"svelte", {"svelte"}},
};

// from_tag matches tags exactly: no case folding, no trimming, and an empty tag gives nullopt.
TEST(LanguageTable, TagsAndExtensionsInValueOrder) {
  ASSERT_EQ(Language::all().size(), kExpectedTable.size());
  for (std::size_t idx = 0; idx < kExpectedTable.size(); ++idx) {
    const Language language = Language::all()[idx];
    EXPECT_EQ(static_cast<std::size_t>(language), idx);
    EXPECT_EQ(language.as_str(), kExpectedTable[idx].first);
    const auto extensions = language.extensions();
    EXPECT_EQ(std::vector<std::string_view>(extensions.begin(), extensions.end()), kExpectedTable[idx].second);
    EXPECT_EQ(Language::from_tag(kExpectedTable[idx].first), language);
  }
  EXPECT_EQ(Language::from_tag("Rust"), std::nullopt);
  EXPECT_EQ(Language::from_tag("rust "), std::nullopt);
  EXPECT_EQ(Language::from_tag(""), std::nullopt);
}

// Bit idx of mask uppercases letter idx; for "tsx", mask 5 (binary 101) gives "TsX", and 2^3 = 8
// paths are tried. The dot in "dir.v2" checks that a directory's dot is ignored.
TEST(LanguageFromPath, EveryExtensionInEveryLetterCase) {
  for (Language language : Language::all()) {
    for (std::string_view extension : language.extensions()) {
      for (unsigned mask = 0; mask < (1u << extension.size()); ++mask) {
        std::string path = "dir.v2/name.";
        for (std::size_t idx = 0; idx < extension.size(); ++idx) {
          const char c = extension[idx];
          path.push_back((mask >> idx) & 1 ? static_cast<char>(c - 'a' + 'A') : c);
        }
        EXPECT_EQ(Language::from_path(path), language) << path;
      }
    }
  }
}

// The text after the last dot of the final segment is lowercased, Unicode-aware, then compared.
// KELVIN SIGN lowercases to k, so it matches kt. Only the last extension counts, so d.ts is ts and
// tar.gz matches nothing. A path without a dot is compared whole, so "dir/rs" fails. Trailing
// spaces and bytes that are not UTF-8 match nothing.
TEST(LanguageFromPath, Cases) {
  const std::vector<std::pair<std::string, std::optional<Language>>> cases = {
      {"main.RS", Language::Rust},
      {"a.H", Language::C},
      {"types.d.ts", Language::TypeScript},
      {"app.tsx", Language::TypeScript},
      {"app.jsx", Language::JavaScript},
      {".rs", Language::Rust},
      {"Makefile", std::nullopt},
      {"", std::nullopt},
      {"main.", std::nullopt},
      {"rs", Language::Rust},  // no dot: the whole path is compared
      {"dir/rs", std::nullopt},
      {"archive.tar.gz", std::nullopt},
      {"src.d/main", std::nullopt},
      {"src.rs/main", std::nullopt},
      {"x.rs ", std::nullopt},
      {"x.\xE2\x84\xAAt", Language::Kotlin},          // KELVIN SIGN lowercases to 'k'
      {"x.\xE2\x84\xAATS", Language::Kotlin},
      {"x.PY\xC4\xB0", std::nullopt},                 // U+0130 lowercases to "i" plus a combining dot
      {"x.\xEF\xBD\x92\xEF\xBD\x93", std::nullopt},   // fullwidth "rs"
      {"x.r\xC5\xBF", std::nullopt},                  // LONG S folds to 's' but does not lowercase to it
      {"x.\xE2\x84\xAA", std::nullopt},
      {"x.r\xFF", std::nullopt},                      // not UTF-8
  };
  // Streaming the path names the case that failed.
  for (const auto& [path, expected] : cases) EXPECT_EQ(Language::from_path(path), expected) << path;
}

}  // namespace
}  // namespace vornik
