// UTF-8 decoding for the few places that walk texts character by character.
#include "unicode_tables.hpp"

namespace vornik::unicode {

// Decodes the one scalar value at the start of text. On every failure, empty text included, length
// stays 1 so a caller can skip a single byte and go on; on success it is the number of bytes read.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& length) noexcept {
  length = 1;
  if (text.empty()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return lead;
  std::size_t count;
  char32_t code;
  char32_t min;
  // Leads C0 and C1 fall to the error branch, since they could only spell values below 0x80; leads
  // above F4 would start values past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 2, code = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 3, code = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < count) return std::nullopt;
  for (std::size_t i = 1; i < count; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // Rejects overlong forms, out-of-range values and surrogates; e.g. E0 80 80 builds code 0, below
  // min 0x800.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  length = count;
  return code;
}

}  // namespace vornik::unicode
