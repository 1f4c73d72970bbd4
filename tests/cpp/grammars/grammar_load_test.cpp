// Every pinned grammar loads into the runtime and parses a small, valid sample cleanly: catches
// a grammar missing from the build, an ABI the runtime refuses, or a broken scanner link.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "extract/ts.hpp"
#include "grammars/grammar_samples.hpp"
#include "tools/grammar_table.hpp"

namespace {

using vornik::testing_samples::GrammarCase;
using vornik::testing_samples::kGrammarSamples;

class GrammarLoad : public testing::TestWithParam<GrammarCase> {};

TEST_P(GrammarLoad, ParsesASampleWithoutErrors) {
  const GrammarCase& c = GetParam();
  const auto* grammar = vornik::tools::find_grammar(c.name);
  ASSERT_NE(grammar, nullptr) << "no grammar " << c.name;
  const TSLanguage* language = grammar->language();
  ASSERT_NE(language, nullptr);

  const uint32_t abi = ts_language_abi_version(language);
  EXPECT_GE(abi, 13u);
  EXPECT_LE(abi, 15u);

  std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(), ts_parser_delete);
  ASSERT_TRUE(ts_parser_set_language(parser.get(), language));
  std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
      ts_parser_parse_string(parser.get(), nullptr, c.source.data(), static_cast<uint32_t>(c.source.size())),
      ts_tree_delete);
  ASSERT_NE(tree, nullptr);
  TSNode root = ts_tree_root_node(tree.get());
  char* sexp = ts_node_string(root);
  const std::string printed = sexp;
  vornik::ts::runtime_free(sexp);
  EXPECT_FALSE(ts_node_has_error(root)) << printed;
  EXPECT_GT(ts_node_named_child_count(root), 0u) << printed;
}

INSTANTIATE_TEST_SUITE_P(AllGrammars, GrammarLoad, testing::ValuesIn(kGrammarSamples),
                         [](const auto& info) { return info.param.name; });

// The runtime is the 0.26 series pinned in grammars/Cargo.toml: containing ranges on a query
// cursor came with 0.26, so this does not build against an older runtime.
TEST(GrammarTable, RuntimeIsTheTwentySixSeries) {
  EXPECT_EQ(TREE_SITTER_LANGUAGE_VERSION, 15);
  EXPECT_EQ(TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION, 13);
  std::unique_ptr<TSQueryCursor, decltype(&ts_query_cursor_delete)> cursor(ts_query_cursor_new(),
                                                                           ts_query_cursor_delete);
  EXPECT_TRUE(ts_query_cursor_set_containing_byte_range(cursor.get(), 0, 10));
}

TEST(GrammarTable, EveryGrammarHasASample) {
  std::set<std::string_view> sampled;
  for (const GrammarCase& c : kGrammarSamples) sampled.insert(c.name);
  for (const auto& entry : vornik::tools::kGrammars) EXPECT_TRUE(sampled.contains(entry.name)) << entry.name;
  EXPECT_EQ(sampled.size(), vornik::tools::kGrammars.size());
}

}  // namespace
