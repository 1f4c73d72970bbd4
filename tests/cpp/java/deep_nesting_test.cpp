// Java sources nested 100,000 and 1,000,000 levels deep give facts (or a clean error), never a
// crash: every pass walks with an explicit stack, and identifiers have a size limit.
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

class JavaDeepNesting : public testing::TestWithParam<std::size_t> {};

TEST_P(JavaDeepNesting, Parentheses) {
  const std::size_t depth = GetParam();
  const std::string source =
      "class A { int f() { return " + repeat("(", depth) + "value" + repeat(")", depth) + "; } }\n";
  Result<graph::FileFacts> facts = extract_file_with_bindings(Language::Java, source, "A.java", {});
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(front_end_testing::names_of(*facts, graph::RefRole::Read), (front_end_testing::Rows{"value"}));
}

TEST_P(JavaDeepNesting, BlocksAndLambdas) {
  const std::size_t depth = GetParam();
  const std::string source = "class A { void f() { " + repeat("{ ", depth) + "run(); " + repeat("} ", depth) +
                             "Fn g = " + repeat("x -> ", depth) + "call(x); } }\n";
  Result<graph::FileFacts> facts = extract_file_with_bindings(Language::Java, source, "A.java", {});
  ASSERT_TRUE(facts) << facts.error().text();
  // Module, class, method, then one scope per block and per lambda.
  EXPECT_EQ(facts->scopes.size(), 3 + 2 * depth);
  EXPECT_EQ(front_end_testing::names_of(*facts, graph::RefRole::Call), (front_end_testing::Rows{"run", "call"}));
}

TEST_P(JavaDeepNesting, GenericTypesAndCalls) {
  const std::size_t depth = GetParam() / 4;
  const std::string source = "class A { " + repeat("Box<", depth) + "Leaf" + repeat(">", depth) +
                             " field; void f() { run(" + repeat("wrap(", depth) + repeat(")", depth) + "); } }\n";
  Result<graph::FileFacts> facts = extract_file_with_bindings(Language::Java, source, "A.java", {});
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(front_end_testing::refs_of(*facts, graph::RefRole::TypeRef).size(), depth + 1);
  EXPECT_EQ(front_end_testing::refs_of(*facts, graph::RefRole::Call).size(), depth + 1);
}

// Every member's identifier holds every package part: past the per-file limit the front end
// answers with an error instead of exhausting memory.
TEST(JavaIdentifierLimit, LongPackageTimesManyMembers) {
  std::string source = "package " + repeat("p.", 5000) + "q;\nclass A { int ";
  for (int i = 0; i < 4000; ++i) source += "f" + std::to_string(i) + ", ";
  source += "last; }\n";
  Result<graph::FileFacts> facts = extract_file_with_bindings(Language::Java, source, "A.java", {});
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().text(),
            "malformed file facts for `A.java`: symbol identifiers would hold more than 16777216 descriptors");
}

// Every declarator of one field declaration repeats its whole signature: past the per-file limit
// on symbol text the front end answers with an error; a thousand declarators are fine.
TEST(JavaSymbolTextLimit, ManyDeclaratorsShareOneSignature) {
  const auto field = [](int declarators) {
    std::string source = "class A { int ";
    for (int i = 0; i < declarators; ++i) source += "value" + std::to_string(i) + ", ";
    return source + "last; }\n";
  };
  Result<graph::FileFacts> facts = extract_file_with_bindings(Language::Java, field(40'000), "A.java", {});
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().text(),
            "malformed file facts for `A.java`: symbols would hold more than 268435456 bytes of text");
  Result<graph::FileFacts> fewer = extract_file_with_bindings(Language::Java, field(1000), "A.java", {});
  ASSERT_TRUE(fewer) << fewer.error().text();
  EXPECT_EQ(fewer->symbols.size(), 1003u);
}

INSTANTIATE_TEST_SUITE_P(Depths, JavaDeepNesting, testing::Values(100'000, 1'000'000));

}  // namespace
}  // namespace vornik::extract
