/*
 * Builds the text a caller sees for each kind of VornikError, quoting its subject in backticks and
 * adding the detail where the kind carries one.
 */
#include "core/error.hpp"

namespace vornik {

std::string VornikError::text() const {
  switch (kind_) {
    case Kind::UnsupportedLanguage:
      return "unsupported language for `" + subject_ + "`";
    case Kind::Parse:
      return "parse error in `" + subject_ + "`";
    case Kind::InvalidQuery:
      return "invalid tree-sitter query for `" + subject_ + "`: " + detail_;
    case Kind::MalformedFacts:
      return "malformed file facts for `" + subject_ + "`: " + detail_;
  }
  // Reached only when kind_ holds a value outside the four kinds, which then gives an empty text.
  return {};
}

}  // namespace vornik
