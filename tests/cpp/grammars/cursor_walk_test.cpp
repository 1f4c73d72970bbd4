// A full walk with a tree cursor meets the same nodes, in the same order, with the same fields and
// descendant indices, as a walk through the node API. The runtime's forward cursor steps are our
// own faster versions: the node API's child iteration is a separate implementation to check them
// against, on clean, repeated (deep repetition trees), commented (extra nodes) and damaged (error
// and missing nodes) input in every grammar.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "grammars/grammar_samples.hpp"
#include "tools/grammar_table.hpp"

namespace {

using vornik::testing_samples::GrammarCase;
using vornik::testing_samples::kGrammarSamples;

struct Visit {
  TSNode node;
  const char* field;  // nullptr when the node fills no field
  std::uint32_t descendant_index;
};

bool same_field(const char* a, const char* b) {
  return (a == nullptr || b == nullptr) ? a == b : std::strcmp(a, b) == 0;
}

// Pre-order through ts_node_child, with an explicit stack.
std::vector<Visit> walk_nodes(TSNode root) {
  std::vector<Visit> out{{root, nullptr, 0}};
  struct Open {
    TSNode node;
    std::uint32_t next;
  };
  std::vector<Open> open{{root, 0}};
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next == ts_node_child_count(top.node)) {
      open.pop_back();
      continue;
    }
    const std::uint32_t index = top.next++;
    const TSNode child = ts_node_child(top.node, index);
    out.push_back({child, ts_node_field_name_for_child(top.node, index), static_cast<std::uint32_t>(out.size())});
    open.push_back({child, 0});
  }
  return out;
}

// Pre-order through one cursor; every step back up is checked against the node left.
std::vector<Visit> walk_cursor(TSNode root) {
  std::vector<Visit> out;
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  std::vector<TSNode> parents;
  for (;;) {
    const TSNode node = ts_tree_cursor_current_node(&cursor);
    out.push_back({node, ts_tree_cursor_current_field_name(&cursor), ts_tree_cursor_current_descendant_index(&cursor)});
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      parents.push_back(node);
      continue;
    }
    while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
      if (!ts_tree_cursor_goto_parent(&cursor)) {
        ts_tree_cursor_delete(&cursor);
        EXPECT_TRUE(parents.empty());
        return out;
      }
      EXPECT_FALSE(parents.empty());
      if (parents.empty()) break;
      EXPECT_TRUE(ts_node_eq(ts_tree_cursor_current_node(&cursor), parents.back()));
      parents.pop_back();
    }
  }
}

// Deterministic damage: drops or doubles a byte at pseudo-random places.
std::string damaged(const std::string& source, std::uint32_t seed) {
  std::string out;
  std::uint32_t state = seed;
  for (char c : source) {
    state = state * 1664525u + 1013904223u;
    const std::uint32_t roll = (state >> 24) % 64;
    if (roll == 0) continue;
    out += c;
    if (roll == 1) out += c;
  }
  return out;
}

class CursorWalk : public testing::TestWithParam<GrammarCase> {};

TEST_P(CursorWalk, AgreesWithTheNodeApi) {
  const GrammarCase& c = GetParam();
  const auto* grammar = vornik::tools::find_grammar(c.name);
  ASSERT_NE(grammar, nullptr);
  std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(), ts_parser_delete);
  ASSERT_TRUE(ts_parser_set_language(parser.get(), grammar->language()));

  std::string repeated;
  for (int i = 0; i < 64; ++i) repeated += (i % 3 == 0 ? c.comment : std::string()) + c.source;
  const std::string inputs[] = {c.source, repeated, damaged(repeated, 1), damaged(repeated, 7),
                                repeated.substr(0, repeated.size() / 3)};
  for (const std::string& source : inputs) {
    std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
        ts_parser_parse_string(parser.get(), nullptr, source.data(), static_cast<uint32_t>(source.size())),
        ts_tree_delete);
    ASSERT_NE(tree, nullptr);
    const TSNode root = ts_tree_root_node(tree.get());
    const std::vector<Visit> expected = walk_nodes(root);
    const std::vector<Visit> seen = walk_cursor(root);
    ASSERT_EQ(seen.size(), expected.size()) << c.name << " input of " << source.size() << " bytes";
    for (std::size_t i = 0; i < seen.size(); ++i) {
      const Visit& a = seen[i];
      const Visit& b = expected[i];
      ASSERT_TRUE(ts_node_eq(a.node, b.node)) << c.name << " node " << i;
      ASSERT_EQ(ts_node_symbol(a.node), ts_node_symbol(b.node)) << c.name << " node " << i;
      ASSERT_EQ(ts_node_start_byte(a.node), ts_node_start_byte(b.node)) << c.name << " node " << i;
      ASSERT_EQ(ts_node_end_byte(a.node), ts_node_end_byte(b.node)) << c.name << " node " << i;
      ASSERT_EQ(ts_node_start_point(a.node).row, ts_node_start_point(b.node).row) << c.name << " node " << i;
      ASSERT_EQ(ts_node_start_point(a.node).column, ts_node_start_point(b.node).column) << c.name << " node " << i;
      ASSERT_TRUE(same_field(a.field, b.field)) << c.name << " node " << i;
      ASSERT_EQ(a.descendant_index, b.descendant_index) << c.name << " node " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllGrammars, CursorWalk, testing::ValuesIn(kGrammarSamples),
                         [](const auto& info) { return info.param.name; });

}  // namespace
