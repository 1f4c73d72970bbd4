// Scala sources nested 100,000 and 1,000,000 levels deep give facts (or a clean error), never a
// crash: every pass walks with an explicit stack. The nesting is spread over lines: the grammar's
// scanner asks for the column at every token, which re-reads the line, so one line this long
// would take the parser itself hours.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

Result<graph::FileFacts> extract(const std::string& source) {
  return extract_file_with_bindings(Language::Scala, source, "A.scala", {});
}

class ScalaDeepNesting : public testing::TestWithParam<std::size_t> {};

TEST_P(ScalaDeepNesting, Parentheses) {
  const std::size_t depth = GetParam();
  Result<graph::FileFacts> facts = extract("def f = " + repeat("(\n", depth) + "value" + repeat("\n)", depth) + "\n");
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(front_end_testing::names_of(*facts, graph::RefRole::Read), (front_end_testing::Rows{"value"}));
}

TEST_P(ScalaDeepNesting, Blocks) {
  const std::size_t depth = GetParam();
  Result<graph::FileFacts> facts =
      extract("def f = {\n" + repeat("{\n", depth) + "run()\n" + repeat("}\n", depth) + "}\n");
  ASSERT_TRUE(facts) << facts.error().text();
  // Module, the function, then one scope per block.
  EXPECT_EQ(facts->scopes.size(), 2 + depth);
  EXPECT_EQ(front_end_testing::names_of(*facts, graph::RefRole::Call), (front_end_testing::Rows{"run"}));
}

// A parenthesised type is a one-element tuple here, which names nothing, so the type is wide
// rather than deep.
TEST_P(ScalaDeepNesting, WideTypesAndDeepCalls) {
  const std::size_t depth = GetParam() / 4;
  const std::string source = "val field: " + repeat("Part with\n", depth) + "Leaf" +
                             " = run(" + repeat("wrap(\n", depth) + repeat("\n)", depth) + ")\n";
  Result<graph::FileFacts> facts = extract(source);
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(front_end_testing::refs_of(*facts, graph::RefRole::TypeRef).size(), depth + 1);
  EXPECT_EQ(front_end_testing::refs_of(*facts, graph::RefRole::Call).size(), depth + 1);
}

// Every identifier holds its whole path, so types nested this deep would need billions of
// descriptors: the file is refused with a clean error instead.
TEST_P(ScalaDeepNesting, Objects) {
  const std::size_t depth = GetParam();
  Result<graph::FileFacts> facts = extract(repeat("object A {\n", depth) + repeat("}\n", depth));
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().kind(), VornikError::Kind::MalformedFacts);
}

// Each call's qualifier is its whole receiver, so a chain this long would need gigabytes of
// qualifier text: the file is refused with a clean error instead.
TEST_P(ScalaDeepNesting, MemberCallChains) {
  const std::size_t depth = GetParam();
  Result<graph::FileFacts> facts = extract("val x = start" + repeat("\n.next()", depth) + "\n");
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().kind(), VornikError::Kind::MalformedFacts);
}

INSTANTIATE_TEST_SUITE_P(Depths, ScalaDeepNesting, testing::Values(100'000, 1'000'000));

TEST(ScalaNesting, ObjectsAFewHundredDeepGiveEverySymbol) {
  const std::size_t depth = 300;
  Result<graph::FileFacts> facts = extract(repeat("object A {\n", depth) + repeat("}\n", depth));
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(facts->symbols.size(), depth + 1);
  EXPECT_EQ(facts->symbols[depth - 1].id.as_global()->descriptors.size(), depth + 1);
}

}  // namespace
}  // namespace vornik::extract
