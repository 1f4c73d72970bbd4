// A million levels of nesting must give facts, not a stack overflow: every walk is iterative.
#include <string>

#include <gtest/gtest.h>

#include "sql_fixture.hpp"

namespace vornik::extract {
namespace {

constexpr std::size_t kDepth = 1'000'000;
// Each subquery adds three tree levels (relation, subquery, from): this is a tree over a million deep
// at a third of the parse time and memory of a million subqueries.
constexpr std::size_t kSubqueries = 340'000;

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(SqlDeepNesting, AMillionParentheses) {
  const std::string source = "SELECT " + repeated("(", kDepth) + "1" + repeated(")", kDepth) + " FROM t;";
  auto facts = sql_testing::extract_sql(source);
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(sql_testing::ref_names(facts->references), (std::vector<std::string>{"t@1"}));
}

TEST(SqlDeepNesting, SubqueriesAMillionLevelsDeep) {
  const std::string source =
      "SELECT * FROM " + repeated("(SELECT * FROM ", kSubqueries) + "deepest" + repeated(") s", kSubqueries) + ";";
  auto facts = sql_testing::extract_sql(source);
  ASSERT_TRUE(facts) << facts.error().text();
  ASSERT_EQ(facts->references.size(), 1u);
  EXPECT_EQ(facts->references[0].name, "deepest");
  // Module, the statement, and one scope per subquery, each inside the one before.
  ASSERT_EQ(facts->scopes.size(), kSubqueries + 2);
  EXPECT_EQ(facts->references[0].scope, kSubqueries + 1);
  EXPECT_EQ(facts->scopes.back().parent, kSubqueries);
}

TEST(SqlDeepNesting, AMillionUnclosedParentheses) {
  auto facts = sql_testing::extract_sql("SELECT * FROM t WHERE " + repeated("(", kDepth));
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(sql_testing::ref_names(facts->references), (std::vector<std::string>{"t@1"}));
}

}  // namespace
}  // namespace vornik::extract
