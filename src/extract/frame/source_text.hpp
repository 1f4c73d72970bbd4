// Node text for nodes of any size, without re-reading the bytes under each node.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/support.hpp"

namespace vornik::extract::frame {

/// node_text for nodes of any size: whether a slice is valid UTF-8 is answered from one pass over
/// the source, so a type nested deep inside others is not re-read for each of its owners.
class SourceText {
 public:
  explicit SourceText(std::string_view source);
  /// The same text as node_text(node, source).
  std::string_view text(TSNode node) const;
  /// The text of a node that names something, as name_text: none when the node is MISSING or
  /// empty.
  std::optional<std::string_view> name(TSNode node) const;
  /// The name the child under `field` gives, copied; none when there is no such child or it is
  /// MISSING or empty.
  std::optional<std::string> name_under(TSNode node, TSFieldId field) const;

 private:
  std::string_view source_;
  // Both empty when the whole source is valid. bad_before_[i]: bytes before i where decoding
  // fails; inside_char_[i]: byte i continues a valid multi-byte character.
  std::vector<std::uint32_t> bad_before_;
  std::vector<bool> inside_char_;
  // Set when the source is valid: node_text elsewhere in the front end then skips its own check.
  std::optional<ValidSourceScope> valid_scope_;
};

}  // namespace vornik::extract::frame
