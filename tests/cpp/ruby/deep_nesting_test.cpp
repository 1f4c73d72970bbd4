// Ruby sources nested 100,000 and 1,000,000 levels deep give facts (or a clean error), never a
// crash: every pass walks with an explicit stack, and identifiers and qualifiers have size limits.
#include <random>

#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::names_of;
using front_end_testing::Rows;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

Result<graph::FileFacts> extract(std::string_view source) {
  return extract_file_with_bindings(Language::Ruby, source, "a.rb", {});
}

class RubyDeepNesting : public testing::TestWithParam<std::size_t> {};

TEST_P(RubyDeepNesting, Parentheses) {
  const std::size_t depth = GetParam();
  const std::string source = "def f\n  total = " + repeat("(", depth) + "value" + repeat(")", depth) + "\nend\n";
  Result<graph::FileFacts> facts = extract(source);
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(names_of(*facts, graph::RefRole::Read), (Rows{"value"}));
  EXPECT_EQ(names_of(*facts, graph::RefRole::Write), (Rows{"total"}));
}

TEST_P(RubyDeepNesting, Blocks) {
  const std::size_t depth = GetParam();
  const std::string source = "def f\n" + repeat("run { ", depth) + "last" + repeat(" }", depth) + "\nend\n";
  Result<graph::FileFacts> facts = extract(source);
  ASSERT_TRUE(facts) << facts.error().text();
  // Module, method, then one scope per block.
  EXPECT_EQ(facts->scopes.size(), 2 + depth);
  EXPECT_EQ(names_of(*facts, graph::RefRole::Call).size(), depth);
  EXPECT_EQ(names_of(*facts, graph::RefRole::Read), (Rows{"last"}));
}

// Every call on a chain is qualified by the whole chain before it: past the per-file limit on
// qualifier text the front end answers with an error instead of exhausting memory.
TEST_P(RubyDeepNesting, CallChains) {
  const std::size_t depth = GetParam();
  Result<graph::FileFacts> facts = extract("start" + repeat(".step", depth) + "\n");
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().text(), "malformed file facts for `a.rb`: qualifiers would hold more than 134217728 bytes");
}

// Every identifier holds its owners' names: nested modules end with the limit's error.
TEST_P(RubyDeepNesting, Modules) {
  const std::size_t depth = GetParam();
  Result<graph::FileFacts> facts = extract(repeat("module M\n", depth) + repeat("end\n", depth));
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().text(),
            "malformed file facts for `a.rb`: symbol identifiers would hold more than 16777216 descriptors");
}

INSTANTIATE_TEST_SUITE_P(Depths, RubyDeepNesting, testing::Values(100'000, 1'000'000));

TEST(RubyDeepNestingLimits, ShallowChainsAndModulesStayWithinThem) {
  Result<graph::FileFacts> facts = extract("start" + repeat(".step", 1000) + "\n" + repeat("module M\n", 1000) +
                                           repeat("end\n", 1000));
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(names_of(*facts, graph::RefRole::Call).size(), 1000u);
  EXPECT_EQ(facts->symbols.size(), 1001u);
}

// Broken input of every kind still gives facts that pass validation.
TEST(RubyTokenSoup, GivesValidFacts) {
  static constexpr std::string_view kTokens[] = {
      "class ", "module ", "def ", "end\n", "self.", "name", "Base", "::", " < ", "(", ")", "{ |", "| ", "}",
      " do ", " = ", "ab", "@iv", "*", "**", "&", ",", ";", "\n", "'s'", "\"#{", "}\"", "class << self\n",
      "->(", ") { ", "if ", " then ", "value.", "\xC3", "\xA9", "\xFF", "=begin\n", "=end\n", "<<~EOS\n", "EOS\n"};
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string source;
    for (int i = 0; i < 150; ++i) source += kTokens[random() % std::size(kTokens)];
    Result<graph::FileFacts> facts = extract(source);
    ASSERT_TRUE(facts) << facts.error().text() << "\n" << source;
  }
}

}  // namespace
}  // namespace vornik::extract
