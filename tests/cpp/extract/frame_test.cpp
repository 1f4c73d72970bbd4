/*
 * These tests cover `ts::parse_file` and the walking helpers. Parses are refused for grammars
 * outside the accepted ABI range, for sources whose length passes 32-bit offsets, and for runaway
 * error recovery; empty and broken sources still parse. `walk_preorder` reports parent,
 * grandparent and field and can skip a node's children. `WorkStack` and `for_each_child` list
 * children in document order even when cursors are nested. Call collection, context walks and
 * scope attachment must give results on trees millions of levels deep.
 */
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "extract/frame/walk.hpp"
#include "extract/support.hpp"
#include "extract/ts.hpp"
#include "extract/ts_query.hpp"
#include "fixture.hpp"

namespace vornik::extract {

using graph::RefRole;
using graph::Reference;
using graph::Scope;

namespace {

TEST(ParseFile, RefusesGrammarsOutsideTheAcceptedAbiRange) {
  // Only the leading ABI version of a grammar is read before it is refused.
  for (std::uint32_t abi : {12u, 16u}) {
    // The static buffer is zeroed, then its first bytes get the ABI number. `alignas` keeps the
    // cast to `TSLanguage*` aligned.
    alignas(std::max_align_t) static unsigned char fake[4096];
    std::memset(fake, 0, sizeof fake);
    std::memcpy(fake, &abi, sizeof abi);
    Result<ts::ParsedTree> parsed = ts::parse_file(reinterpret_cast<const TSLanguage*>(fake), "x = 1\n", "a.py");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().text(), "parse error in `a.py`");
  }
}

TEST(ParseFile, RefusesSourcesBeyondThirtyTwoBitOffsets) {
  const char text[] = "x";
  // Never read: the length alone decides.
  const std::string_view huge(text, std::size_t{1} << 32);
  Result<ts::ParsedTree> parsed = ts::parse_file(tree_sitter_python(), huge, "big.py");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), VornikError::parse("big.py"));
}

TEST(ParseFile, ParsesEmptyAndBrokenSources) {
  Result<ts::ParsedTree> empty = ts::parse_file(tree_sitter_python(), "", "e.py");
  ASSERT_TRUE(empty);
  // The root of an empty source ends at byte 0.
  EXPECT_EQ(ts_node_end_byte(empty->root()), 0u);
  Result<ts::ParsedTree> broken = ts::parse_file(tree_sitter_python(), "def (:\n", "b.py");
  ASSERT_TRUE(broken);
  // A broken source still gives a tree, with the error marked on its root.
  EXPECT_TRUE(ts_node_has_error(broken->root()));
}

TEST(ParseFile, GivesUpWhenErrorRecoveryRunsAway) {
  // Fifty bytes on which the TSX grammar's error recovery runs for minutes without the budget.
  Result<ts::ParsedTree> parsed =
      ts::parse_file(tree_sitter_tsx(), "+{divonClick={;set</export}:{number}){s,useState>}", "a.tsx");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), VornikError::parse("a.tsx"));
}

TEST(Walks, KeepPreOrderParentsAndFields) {
  testing::Parsed parsed(tree_sitter_python(), "a = f(b)\n");
  std::vector<std::string> seen;
  walk_preorder(parsed.root(), [&](const WalkNode& at) {
    std::string line = ts_node_type(at.node);
    line += "<";
    line += ts_node_is_null(at.parent) ? "" : ts_node_type(at.parent);
    line += "<";
    line += ts_node_is_null(at.grandparent) ? "" : ts_node_type(at.grandparent);
    if (at.field) line += std::string(":") + ts_language_field_name_for_id(parsed.language(), at.field);
    seen.push_back(line);
    // Returning false for `argument_list` skips its children, so the `b` inside `f(b)` never shows
    // up in `seen`.
    return std::string_view(ts_node_type(at.node)) != "argument_list";  // its children are skipped
  });
  // Each entry reads "type<parent<grandparent", plus ":field" when the node sits under a field.
  // The root has an empty parent and grandparent.
  EXPECT_EQ(seen, (std::vector<std::string>{"module<<", "expression_statement<module<", "assignment<expression_statement<module",
                                            "identifier<assignment<expression_statement:left", "=<assignment<expression_statement",
                                            "call<assignment<expression_statement:right", "identifier<call<assignment:function",
                                            "argument_list<call<assignment:arguments"}));

  // A work stack pops children in document order.
  std::vector<std::string> order;
  WorkStack<TSNode> stack;
  stack.push(parsed.root());
  while (!stack.empty()) {
    TSNode node = stack.pop();
    if (ts_node_is_named(node)) order.push_back(ts_node_type(node));
    // Only named nodes are recorded, so `=` and the brackets drop out. Even so, the pops must give
    // the inner `b` last, in source order.
    stack.push_children(node, [](TSNode child, TSFieldId) { return child; });
  }
  EXPECT_EQ(order, (std::vector<std::string>{"module", "expression_statement", "assignment", "identifier", "call",
                                             "identifier", "argument_list", "identifier"}));
}

// Child listings borrow pooled cursors: listings nested past the pool's room, and one tree's
// listing inside another's, each see their own node's children.
TEST(Walks, NestedChildListingsSeeTheirOwnChildren) {
  constexpr int kDepth = 12;
  // Twelve brackets give twelve nested `list` nodes, so the listings nest twelve deep.
  testing::Parsed nested(tree_sitter_python(), std::string(kDepth, '[') + std::string(kDepth, ']') + "\n");
  testing::Parsed other(tree_sitter_python(), "f(a, b)\n");
  const auto plain_children = [](TSNode node) {
    std::vector<std::string> kinds;
    ts::Cursor cursor(node);
    if (cursor.to_first_child()) {
      do kinds.push_back(ts_node_type(cursor.node()));
      while (cursor.to_next_sibling());
    }
    return kinds;
  };
  // A `std::function` lets the lambda call itself for each nested list.
  std::function<void(TSNode)> list = [&](TSNode node) {
    std::vector<std::string> kinds;
    for_each_child(node, [&](TSNode child, TSFieldId) {
      kinds.push_back(ts_node_type(child));
      if (std::string_view(ts_node_type(child)) == "list") {
        list(child);
        std::vector<std::string> call_kinds;
        // This lists the other tree's children while a listing of the nested tree is still open.
        // The expected five children show that it reads its own node.
        for_each_child(testing::first_of_kind(other.root(), "argument_list"), [&](TSNode inner, TSFieldId) {
          call_kinds.push_back(ts_node_type(inner));
        });
        EXPECT_EQ(call_kinds, (std::vector<std::string>{"(", "identifier", ",", "identifier", ")"}));
      }
    });
    // The pooled listing must match a listing by a fresh cursor on the same node.
    EXPECT_EQ(kinds, plain_children(node));
  };
  list(testing::first_of_kind(nested.root(), "list"));
}

TEST(QueryRuns, LoseNoMatchesInTreesDeeperThanTheQueryCursorReaches) {
  constexpr std::size_t kCalls = 40000;  // two levels each: 80,000 deep, past the cursor's 65,535
  std::string source;
  // Each "fun(" is four bytes, so call i's callee starts at byte 4 * i, which the check below
  // compares.
  for (std::size_t i = 0; i < kCalls; ++i) source += "fun(";
  source += "x";
  source.append(kCalls, ')');
  testing::Parsed parsed(tree_sitter_python(), source);
  Result<std::vector<Reference>> refs = collect_call_references(
      parsed.root(), parsed.language(), "(call function: (identifier) @callee)", Language::Python, parsed.source, "d.py");
  ASSERT_TRUE(refs);
  ASSERT_EQ(refs->size(), kCalls);
  for (std::size_t i = 0; i < kCalls; ++i) ASSERT_EQ((*refs)[i].occ.byte, 4 * i);
}

TEST(DeepNesting, AMillionLevelsGiveResultsNotCrashes) {
  constexpr std::size_t kDepth = 1'000'000;
  // This makes one million nested parenthesised expressions around `x`.
  std::string source(kDepth, '(');
  source += "x";
  source.append(kDepth, ')');
  source += "\n";
  Result<ts::ParsedTree> parsed = ts::parse_file(tree_sitter_python(), source, "deep.py");
  ASSERT_TRUE(parsed);

  std::size_t nodes = 0;
  std::uint32_t deepest = 0;
  // The context is the depth: each node's children get depth + 1. Every level adds at least one
  // node, so the deepest depth passes a million. Each level also has a node and its two bracket
  // tokens, so the node count passes two million.
  walk_with_context(parsed->root(), std::uint32_t{0}, [&](const WalkNode&, const std::uint32_t& depth) {
    ++nodes;
    deepest = std::max(deepest, depth);
    return std::optional<std::uint32_t>(depth + 1);
  });
  EXPECT_GT(deepest, kDepth);
  EXPECT_GT(nodes, 2 * kDepth);

  Result<std::vector<Reference>> refs =
      collect_call_references(parsed->root(), parsed->language(), "(call function: (identifier) @callee)",
                              Language::Python, source, "deep.py");
  ASSERT_TRUE(refs);
  // Parentheses are no calls, so a million levels give an empty list and not a failure.
  EXPECT_TRUE(refs->empty());

  std::vector<Reference> reads;
  std::vector<Scope> scopes{Scope{std::nullopt, {0, source.size()}, graph::ScopeKind::Module}};
  walk_preorder(parsed->root(), [&](const WalkNode& at) {
    if (std::string_view(ts_node_type(at.node)) == "identifier") push_ref(reads, "x", at.node, "deep.py", RefRole::Read);
    // Each scope's parent is the scope pushed just before it. With the cap, only the outer 99,999
    // expressions get one, in preorder, so the last scope is the innermost recorded.
    if (std::string_view(ts_node_type(at.node)) == "parenthesized_expression" && scopes.size() < 100000) {
      scopes.push_back(Scope{scopes.size() - 1, {ts_node_start_byte(at.node), ts_node_end_byte(at.node)},
                             graph::ScopeKind::Block});
    }
    return true;
  });
  attach_reference_scopes(reads, scopes);
  ASSERT_EQ(reads.size(), 1u);
  // `x` lies inside every recorded scope, so it must get the deepest one, the last index.
  EXPECT_EQ(reads[0].scope, scopes.size() - 1);
}

}  // namespace
}  // namespace vornik::extract
