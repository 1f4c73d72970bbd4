// Parsing small snippets for the helper tests.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "extract/frame/walk.hpp"
#include "extract/grammars.hpp"
#include "extract/support.hpp"
#include "extract/ts.hpp"

namespace vornik::extract::testing {

/// Parses `source` (kept alive by the fixture) with `grammar`; fails the test when no tree comes back.
struct Parsed {
  std::string source;
  std::optional<ts::ParsedTree> tree;

  Parsed(const TSLanguage* grammar, std::string text) : source(std::move(text)) {
    tree = ts::parse_text(grammar, source);
    EXPECT_TRUE(tree.has_value());
  }
  TSNode root() const { return tree->root(); }
  const TSLanguage* language() const { return tree->language(); }
};

/// The first node of exactly `kind` in pre-order; a null node when there is none.
inline TSNode first_of_kind(TSNode root, std::string_view kind) {
  TSNode found{};
  walk_preorder(root, [&](const WalkNode& at) {
    if (!ts_node_is_null(found)) return false;
    if (std::string_view(ts_node_type(at.node)) == kind) found = at.node;
    return ts_node_is_null(found);
  });
  return found;
}

}  // namespace vornik::extract::testing
