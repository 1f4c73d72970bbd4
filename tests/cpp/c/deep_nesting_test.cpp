// Sources nested a hundred thousand and a million levels deep give facts, not a stack
// overflow: every walk and every declarator search is a loop.
#include <gtest/gtest.h>

#include "c/c_fixture.hpp"
#include "c/token_soup.hpp"

namespace vornik::extract {
namespace {

using namespace c_testing;

class CDeepNesting : public testing::TestWithParam<std::size_t> {};

TEST_P(CDeepNesting, Blocks) {
  const std::size_t depth = GetParam();
  const std::string source = "void f(void) {" + repeated("{", depth) + "call_it();" + repeated("}", depth) + "}\n";
  FileFacts facts = extract(source);
  ASSERT_EQ(facts.scopes.size(), depth + 2);
  EXPECT_EQ(facts.scopes.back().parent, depth);
  ASSERT_EQ(facts.references.size(), 1u);
  EXPECT_EQ(facts.references[0].scope, depth + 1);
}

TEST_P(CDeepNesting, ParenthesesAndCalls) {
  const std::size_t depth = GetParam();
  const std::string source = "int x = " + repeated("(", depth) + "value" + repeated(")", depth) + ";\nint y = " +
                             repeated("wrap(", depth) + "0" + repeated(")", depth) + ";\n";
  FileFacts facts = extract(source);
  std::vector<std::string> rows = roles_and_names(facts);
  ASSERT_EQ(rows.size(), depth + 1);
  EXPECT_EQ(rows.front(), "Call wrap");
  EXPECT_EQ(rows.back(), "Read value");
}

TEST_P(CDeepNesting, Declarators) {
  const std::size_t depth = GetParam();
  const std::string source = "int " + repeated("(", depth) + "deep" + repeated(")", depth) + ";\nvoid f(void) { int " +
                             repeated("*", depth) + "ptr; }\n";
  FileFacts facts = extract(source);
  EXPECT_EQ(symbol_rows(facts), (std::vector<std::string>{"Static deep Public", "Function f Public", "Module unit Public"}));
  EXPECT_EQ(local_binding_rows(facts), (std::vector<std::string>{"Local ptr@" + std::to_string(offset_of(source, "*")) + " s=1"}));
}

// Error recovery makes the parse of unclosed braces slow; a hundred thousand levels show the point.
TEST(CDeepNestingErrors, UnclosedBraces) {
  FileFacts facts = extract("void f(void) {" + repeated("{ run(x);", 100'000));
  EXPECT_FALSE(facts.scopes.empty());
  EXPECT_EQ(roles_and_names(facts).front(), "Call run");
}

// Whatever the parser makes of broken input, the facts pass validation (extract() checks).
TEST(CBrokenInput, TokenSoupGivesValidFacts) {
  for (unsigned seed = 0; seed < 300; ++seed) {
    FileFacts facts = extract(token_soup(seed, 120));
    ASSERT_FALSE(facts.symbols.empty()) << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, CDeepNesting, testing::Values(100'000, 1'000'000),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace vornik::extract
