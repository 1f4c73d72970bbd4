// Where a slice of the source is valid UTF-8, from one pass over it.
#include "extract/frame/source_text.hpp"

#include "extract/frame/kinds.hpp"
#include "extract/support.hpp"
#include "core/unicode_tables.hpp"

namespace vornik::extract::frame {

SourceText::SourceText(std::string_view source) : source_(source) {
  if (is_valid_utf8(source)) {
    valid_scope_.emplace(source);
    return;
  }
  // A slice decodes on its own exactly when it starts and ends between characters and holds no
  // byte where decoding the whole source fails: decoding resynchronises one byte at a time.
  bad_before_.assign(source.size() + 1, 0);
  inside_char_.assign(source.size() + 1, false);
  std::uint32_t bad = 0;
  std::size_t i = 0;
  while (i < source.size()) {
    bad_before_[i] = bad;
    std::size_t length = 1;
    if (static_cast<unsigned char>(source[i]) >= 0x80 && !unicode::decode_utf8(source.substr(i), length)) {
      ++bad;
      ++i;
      continue;
    }
    for (std::size_t k = 1; k < length; ++k) {
      bad_before_[i + k] = bad;
      inside_char_[i + k] = true;
    }
    i += length;
  }
  bad_before_[source.size()] = bad;
}

std::string_view SourceText::text(TSNode node) const {
  const std::uint32_t start = ts_node_start_byte(node);
  const std::uint32_t end = ts_node_end_byte(node);
  const std::string_view slice = source_.substr(start, end - start);
  if (bad_before_.empty()) return slice;
  if (inside_char_[start] || inside_char_[end] || bad_before_[end] != bad_before_[start]) return kInvalidUtf8;
  return slice;
}

std::optional<std::string_view> SourceText::name(TSNode node) const {
  if (ts_node_is_missing(node)) return std::nullopt;
  const std::string_view name = text(node);
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<std::string> SourceText::name_under(TSNode node, TSFieldId field) const {
  const std::optional<TSNode> child = field_child(node, field);
  const std::optional<std::string_view> text = child ? name(*child) : std::nullopt;
  if (!text) return std::nullopt;
  return std::string(*text);
}

}  // namespace vornik::extract::frame
