// Swift sources nested 100,000 and 1,000,000 levels deep give facts (or a clean error), never a
// crash: every pass walks with an explicit stack, and identifiers have a size limit.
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

Result<graph::FileFacts> run(const std::string& source) {
  return extract_file_with_bindings(Language::Swift, source, "A.swift", {});
}

class SwiftDeepNesting : public testing::TestWithParam<std::size_t> {};

TEST_P(SwiftDeepNesting, ParenthesesAndCalls) {
  const std::size_t depth = GetParam();
  const std::string source = "func f() {\n  let v = " + repeat("(", depth) + "value" + repeat(")", depth) +
                             "\n  run(" + repeat("wrap(", depth / 4) + repeat(")", depth / 4) + ")\n}\n";
  Result<graph::FileFacts> facts = run(source);
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(names_of(*facts, graph::RefRole::Read), (Rows{"value"}));
  EXPECT_EQ(names_of(*facts, graph::RefRole::Call).size(), depth / 4 + 1);
}

TEST_P(SwiftDeepNesting, BlocksAndClosures) {
  const std::size_t depth = GetParam();
  const std::string source = "func f() {\n" + repeat("if ok { ", depth / 2) + "run() " + repeat("} ", depth / 2) +
                             "\nlet g = " + repeat("{ ", depth / 2) + "call() " + repeat("} ", depth / 2) + "\n}\n";
  Result<graph::FileFacts> facts = run(source);
  ASSERT_TRUE(facts) << facts.error().text();
  // Module, function, one Block per if body, a Function and a Block per closure.
  EXPECT_EQ(facts->scopes.size(), 2 + depth / 2 + depth);
  EXPECT_EQ(names_of(*facts, graph::RefRole::Call), (Rows{"run", "call"}));
}

TEST_P(SwiftDeepNesting, GenericTypes) {
  const std::size_t depth = GetParam() / 4;
  const std::string source = "func f(a: " + repeat("Box<", depth) + "Leaf" + repeat(">", depth) + ") {}\n";
  Result<graph::FileFacts> facts = run(source);
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(front_end_testing::refs_of(*facts, graph::RefRole::TypeRef).size(), depth + 1);
}

// Each nested type's identifier holds every enclosing type: past the per-file limit (about 5,800
// levels) the front end answers with an error instead of exhausting memory.
TEST_P(SwiftDeepNesting, TypesHitTheIdentifierLimit) {
  Result<graph::FileFacts> facts = run(repeat("class C { ", GetParam()) + repeat("} ", GetParam()));
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().text(),
            "malformed file facts for `A.swift`: symbol identifiers would hold more than 16777216 descriptors");
}

TEST(SwiftIdentifierLimit, ShallowerNestingStillGivesFacts) {
  Result<graph::FileFacts> facts = run(repeat("struct C { ", 2000) + repeat("} ", 2000));
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(facts->symbols.size(), 2001u);
  EXPECT_EQ(facts->symbols[1999].id.to_scip_string().size(), std::string_view("vornik . . . A/").size() + 2000 * 2);
}

INSTANTIATE_TEST_SUITE_P(Depths, SwiftDeepNesting, testing::Values(100'000, 1'000'000));

}  // namespace
}  // namespace vornik::extract
