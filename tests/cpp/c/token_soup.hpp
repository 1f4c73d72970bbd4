// Seeded soups of C-family tokens, for checking that broken input still gives valid facts.
#pragma once

#include <random>
#include <string>
#include <string_view>

namespace vornik::extract::c_testing {

/// `length` tokens drawn with `seed` from C and C++ keywords, names, brackets, directives and
/// bytes that are not UTF-8.
inline std::string token_soup(unsigned seed, int length) {
  static constexpr std::string_view kTokens[] = {
      "int ", "name", "ab", "value", "::", "(", ")", "{", "}", "[", "]", "<", ">", ";", ",", "=", "*", "&",
      "class ", "struct ", "namespace ", "template", "typedef ", "using ", "enum ", "union ", "static ", "void ",
      "return ", "this", "->", ".", "\"s\"", "#define A 1\n", "#ifdef X\n", "#endif\n", "\n", "operator", "~",
      "...", "for ", "auto ", "[]", ":", "public", "private:", "Java_f", "main", "\xC3", "\xA9", "\xFF", "0",
      "+=", "extern \"C\" ", "virtual ", "const "};
  std::mt19937 random(seed);
  std::string out;
  for (int i = 0; i < length; ++i) out += kTokens[random() % std::size(kTokens)];
  return out;
}

}  // namespace vornik::extract::c_testing
