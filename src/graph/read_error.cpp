// Texts shared by the record readers of every outside form.
#include "graph/read_error.hpp"

namespace vornik::graph {

// Exactly two names join with " or ". Any other count takes the "one of" list: ("x", {A}) gives
// "unknown variant `x`, expected one of `A`", and an empty list ends the text with "one of ".
std::string unknown_variant_text(std::string_view name, std::span<const std::string_view> names) {
  std::string text = "unknown variant `";
  text.append(name);
  text.append("`, expected ");
  const auto push_name = [&](std::string_view n) {
    text.push_back('`');
    text.append(n);
    text.push_back('`');
  };
  if (names.size() == 2) {
    push_name(names[0]);
    text.append(" or ");
    push_name(names[1]);
    return text;
  }
  text.append("one of ");
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text.append(", ");
    push_name(names[i]);
  }
  return text;
}

std::string invalid_type_text(std::string_view found, std::string_view expected) {
  std::string text = "invalid type: ";
  text.append(found);
  text.append(", expected ");
  text.append(expected);
  return text;
}

// The JSON reader uses this where the kind fits but the value does not, such as a negative
// integer, or one past u32's range where a u32 is wanted.
std::string invalid_value_text(std::string_view found, std::string_view expected) {
  std::string text = "invalid value: ";
  text.append(found);
  text.append(", expected ");
  text.append(expected);
  return text;
}

}  // namespace vornik::graph
