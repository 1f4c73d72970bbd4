// Chains and modules within the per-file limits on qualifiers and identifiers give all their
// facts; broken input of every kind still gives valid facts.
#include <random>

#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::repeated;
using front_end_testing::names_of;
using front_end_testing::Rows;

Result<graph::FileFacts> extract(std::string_view source) {
  return extract_file_with_bindings(Language::Ruby, source, "a.rb", {});
}

TEST(RubyDeepNestingLimits, ShallowChainsAndModulesStayWithinThem) {
  Result<graph::FileFacts> facts = extract("start" + repeated(".step", 1000) + "\n" + repeated("module M\n", 1000) +
                                           repeated("end\n", 1000));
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
