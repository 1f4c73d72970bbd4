// Query-binding rules: which calls carry SQL text in which argument, per language.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/lang.hpp"

namespace vornik::extract {

struct QueryBindingRule {
  std::string construct;  // callee text, compared byte for byte
  std::uint64_t sql_arg = 0;
  Language lang = Language::Rust;
  friend bool operator==(const QueryBindingRule&, const QueryBindingRule&) = default;
};

struct BindingRules {
  std::vector<QueryBindingRule> rules;

  /// The eight built-in rules, in their fixed order.
  static BindingRules with_defaults();
};

}  // namespace vornik::extract
