// Kotlin sources nested 100,000 and 1,000,000 levels deep give facts (or a clean error), never a
// crash: every pass walks with an explicit stack.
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
  return extract_file_with_bindings(Language::Kotlin, source, "A.kt", {});
}

class KotlinDeepNesting : public testing::TestWithParam<std::size_t> {};

TEST_P(KotlinDeepNesting, Parentheses) {
  const std::size_t depth = GetParam();
  Result<graph::FileFacts> facts = extract("fun f() = " + repeat("(", depth) + "value" + repeat(")", depth) + "\n");
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(front_end_testing::names_of(*facts, graph::RefRole::Read), (front_end_testing::Rows{"value"}));
}

TEST_P(KotlinDeepNesting, LambdasAndBlocks) {
  const std::size_t depth = GetParam();
  const std::string source = "fun f() {\n  " + repeat("{ ", depth) + "run() " + repeat("} ", depth) + "\n}\n" +
                             "fun g() {\n  " + repeat("if (c) { ", depth) + "go2() " + repeat("} ", depth) + "\n}\n";
  Result<graph::FileFacts> facts = extract(source);
  ASSERT_TRUE(facts) << facts.error().text();
  // Module, the two functions, then one scope per lambda and per block.
  EXPECT_EQ(facts->scopes.size(), 3 + 2 * depth);
  EXPECT_EQ(front_end_testing::names_of(*facts, graph::RefRole::Call), (front_end_testing::Rows{"run", "go2"}));
}

TEST_P(KotlinDeepNesting, GenericTypesAndCalls) {
  const std::size_t depth = GetParam() / 4;
  const std::string source = "val field: " + repeat("Box<", depth) + "Leaf" + repeat(">", depth) +
                             " = run(" + repeat("wrap(", depth) + repeat(")", depth) + ")\n";
  Result<graph::FileFacts> facts = extract(source);
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(front_end_testing::refs_of(*facts, graph::RefRole::TypeRef).size(), depth + 1);
  EXPECT_EQ(front_end_testing::refs_of(*facts, graph::RefRole::Call).size(), depth + 1);
}

// Every identifier holds its whole path, so types nested this deep would need billions of
// descriptors: the file is refused with a clean error instead.
TEST_P(KotlinDeepNesting, Classes) {
  const std::size_t depth = GetParam();
  Result<graph::FileFacts> facts = extract(repeat("class A {\n", depth) + repeat("}\n", depth));
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().kind(), VornikError::Kind::MalformedFacts);
}

// Each call's qualifier is its whole receiver, so a chain this long would need gigabytes of
// qualifier text: the file is refused with a clean error instead.
TEST_P(KotlinDeepNesting, MemberCallChains) {
  const std::size_t depth = GetParam();
  Result<graph::FileFacts> facts = extract("val x = start" + repeat(".next()", depth) + "\n");
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().kind(), VornikError::Kind::MalformedFacts);
}

INSTANTIATE_TEST_SUITE_P(Depths, KotlinDeepNesting, testing::Values(100'000, 1'000'000));

TEST(KotlinNesting, ClassesAFewHundredDeepGiveEverySymbol) {
  const std::size_t depth = 300;
  Result<graph::FileFacts> facts = extract(repeat("class A {\n", depth) + repeat("}\n", depth));
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(facts->symbols.size(), depth + 1);
  EXPECT_EQ(facts->symbols[depth - 1].id.as_global()->descriptors.size(), depth + 1);
}

TEST(KotlinNesting, ChainsAThousandLongKeepEveryQualifier) {
  Result<graph::FileFacts> facts = extract("val x = start" + repeat(".next()", 1000) + "\n");
  ASSERT_TRUE(facts) << facts.error().text();
  const front_end_testing::Rows calls = front_end_testing::refs_of(*facts, graph::RefRole::Call);
  ASSERT_EQ(calls.size(), 1000u);
  EXPECT_EQ(calls.front(), "next@14 q=start");
  EXPECT_EQ(facts->references.front().qualifier->size(), 5u);
  EXPECT_EQ(facts->references[999].qualifier->size(), 5u + 7 * 999);
}

}  // namespace
}  // namespace vornik::extract
