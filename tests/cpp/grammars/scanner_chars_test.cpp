// The scanners classify characters with grammars/scanners/scanner_chars.h, not with the C library's
// locale-dependent functions: the answers are glibc's under C.UTF-8, for any code point, under any
// locale, and any int32_t lookahead is safe to ask about.
#include <gnu/libc-version.h>
#include <locale.h>
#include <wctype.h>

#include <cctype>
#include <clocale>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "grammars/scanners/scanner_chars.h"

namespace {

struct Classes {
  bool alpha, alnum, space, digit, xdigit, upper, lower;
};

Classes classify(std::int32_t c) {
  return {vk_is_alpha(c), vk_is_alnum(c), vk_is_space(c), vk_is_digit(c),
          vk_is_xdigit(c), vk_is_upper(c), vk_is_lower(c)};
}

TEST(ScannerChars, KnownCharacters) {
  struct Case {
    std::int32_t c;
    Classes want;
  };
  const Case cases[] = {
      {'a', {true, true, false, false, true, false, true}},
      {'Z', {true, true, false, false, false, true, false}},
      {'7', {false, true, false, true, true, false, false}},
      {'_', {false, false, false, false, false, false, false}},
      {'\t', {false, false, true, false, false, false, false}},
      {0xC9, {true, true, false, false, false, true, false}},      // É
      {0x141, {true, true, false, false, false, true, false}},     // Ł
      {0xE9, {true, true, false, false, false, false, true}},      // é
      {0x661, {true, true, false, false, false, false, false}},    // Arabic-Indic one: alpha in glibc
      {0xA0, {false, false, false, false, false, false, false}},   // no-break space
      {0x3000, {false, false, true, false, false, false, false}},  // ideographic space
      {0x1F600, {false, false, false, false, false, false, false}},
      {0x10FFFF, {false, false, false, false, false, false, false}},
      {0x110000, {false, false, false, false, false, false, false}},
      {-1, {false, false, false, false, false, false, false}},
      {INT32_MIN, {false, false, false, false, false, false, false}},
      {INT32_MAX, {false, false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    const Classes got = classify(c.c);
    SCOPED_TRACE("code point " + std::to_string(c.c));
    EXPECT_EQ(got.alpha, c.want.alpha);
    EXPECT_EQ(got.alnum, c.want.alnum);
    EXPECT_EQ(got.space, c.want.space);
    EXPECT_EQ(got.digit, c.want.digit);
    EXPECT_EQ(got.xdigit, c.want.xdigit);
    EXPECT_EQ(got.upper, c.want.upper);
    EXPECT_EQ(got.lower, c.want.lower);
  }
}

// The tables are glibc's C.UTF-8 classes, read when the header was generated: on the C library
// they were read from, every code point gets the same answer from both, whatever the process's
// own locale is.
TEST(ScannerChars, EqualTheCUtf8LocaleTheyWereReadFrom) {
  if (std::string(gnu_get_libc_version()) != VK_SCANNER_CHARS_GLIBC) {
    GTEST_SKIP() << "tables read from glibc " << VK_SCANNER_CHARS_GLIBC << ", this is " << gnu_get_libc_version();
  }
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (utf8 == nullptr) GTEST_SKIP() << "no C.UTF-8 locale here";
  std::setlocale(LC_CTYPE, "C");  // the answers below must not follow the process's locale
  int differences = 0;
  for (std::int32_t c = 0; c <= 0x10FFFF && differences < 10; ++c) {
    const auto w = static_cast<wint_t>(c);
    const Classes got = classify(c);
    const Classes want{iswalpha_l(w, utf8) != 0, iswalnum_l(w, utf8) != 0, iswspace_l(w, utf8) != 0,
                       iswdigit_l(w, utf8) != 0, iswxdigit_l(w, utf8) != 0, iswupper_l(w, utf8) != 0,
                       iswlower_l(w, utf8) != 0};
    if (got.alpha != want.alpha || got.alnum != want.alnum || got.space != want.space ||
        got.digit != want.digit || got.xdigit != want.xdigit || got.upper != want.upper ||
        got.lower != want.lower) {
      ADD_FAILURE() << "code point " << c << " classified otherwise than glibc's C.UTF-8";
      ++differences;
    }
  }
  freelocale(utf8);
}

// The spaces the scanners take where their grammar's `\s` is ASCII: isspace's in the "C" locale, and
// nothing past ASCII (U+0085, U+00A0 and U+3000 are part of a word there).
TEST(ScannerChars, AsciiSpaceIsTheCLocalesIsspace) {
  std::setlocale(LC_CTYPE, "C");
  for (std::int32_t c = -1; c <= 0x10FFFF; ++c) {
    const bool want = c >= 0 && c < 0x80 && std::isspace(c) != 0;
    ASSERT_EQ(vk_is_ascii_space(c), want) << "code point " << c;
  }
}

// A heredoc's word is kept, saved and matched in these bytes. A value that is no character (the
// runtime's -1 for a byte it cannot decode; a surrogate or a value past U+10FFFF, which no decoder
// gives) is U+FFFD, so the bytes are always valid UTF-8: a word saved in them decodes back in step.
TEST(ScannerChars, Utf8EncodingWritesNoCharacterAsTheReplacementCharacter) {
  struct Case {
    std::int32_t c;
    std::string bytes;
  };
  const Case cases[] = {
      {0, std::string(1, '\0')},
      {'a', "a"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x141, "\xC5\x81"},  // Ł
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xE000, "\xEE\x80\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {-1, "\xEF\xBF\xBD"},
      {INT32_MIN, "\xEF\xBF\xBD"},
      {0xD800, "\xEF\xBF\xBD"},
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
      {INT32_MAX, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    char out[VK_UTF8_MAX_BYTES] = {};
    const unsigned size = vk_utf8_encode(c.c, out);
    EXPECT_EQ(std::string(out, size), c.bytes) << "code point " << c.c;
  }
}

}  // namespace
