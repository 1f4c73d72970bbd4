// Dart sources nested 100,000 levels deep give facts, never a crash: every pass walks with a
// cursor or an explicit stack. (A million levels only make the parse itself slow.)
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
  return extract_file_with_bindings(Language::Dart, source, "lib/a.dart", {});
}

class DartDeepNesting : public testing::TestWithParam<std::size_t> {};

TEST_P(DartDeepNesting, ParenthesesAndCalls) {
  const std::size_t depth = GetParam();
  const std::string source = "void f() {\n  var v = " + repeat("(", depth) + "value" + repeat(")", depth) +
                             ";\n  run(" + repeat("wrap(", depth / 4) + repeat(")", depth / 4) + ");\n}\n";
  Result<graph::FileFacts> facts = run(source);
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(names_of(*facts, graph::RefRole::Read), (Rows{"value"}));
  EXPECT_EQ(names_of(*facts, graph::RefRole::Call).size(), depth / 4 + 1);
}

TEST_P(DartDeepNesting, BlocksAndClosures) {
  const std::size_t depth = GetParam() / 2;
  const std::string source = "void f() {\n" + repeat("{ ", depth) + "first(); " + repeat("} ", depth) +
                             "\n  var g = " + repeat("() { return ", depth) + "second()" + repeat("; }", depth) +
                             ";\n}\n";
  Result<graph::FileFacts> facts = run(source);
  ASSERT_TRUE(facts) << facts.error().text();
  // Module, the function, its body, one Block per nested block and per closure body.
  EXPECT_EQ(facts->scopes.size(), 3 + 2 * depth);
  EXPECT_EQ(names_of(*facts, graph::RefRole::Call), (Rows{"first", "second"}));
  EXPECT_EQ(facts->references.back().scope, facts->scopes.size() - 1);
}

TEST_P(DartDeepNesting, TypesAndSupertypes) {
  const std::size_t depth = GetParam() / 4;
  const std::string type = repeat("Box<", depth) + "Leaf" + repeat(">", depth);
  Result<graph::FileFacts> facts = run("class A extends " + type + " {}\nvoid f(" + type + " a) {}\n");
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(names_of(*facts, graph::RefRole::IsImplementation).size(), depth + 1);
  // Type arguments give no type reference.
  EXPECT_EQ(names_of(*facts, graph::RefRole::TypeRef), (Rows{"Box"}));
}

TEST_P(DartDeepNesting, AssignmentChains) {
  const std::size_t depth = GetParam() / 4;
  Result<graph::FileFacts> facts = run("void f() { " + repeat("abc = ", depth) + "1; }\n");
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(names_of(*facts, graph::RefRole::Write).size(), depth);
  EXPECT_TRUE(names_of(*facts, graph::RefRole::Read).empty());
}

INSTANTIATE_TEST_SUITE_P(Depths, DartDeepNesting, testing::Values(100'000));

// One declaration naming very many variables gives each the whole declaration as its signature:
// past the per-file limit the front end answers with an error instead of exhausting memory.
TEST(DartSymbolLimit, ManyNamesOfOneDeclaration) {
  std::string names = "var a0";
  for (int i = 1; i < 100'000; ++i) names += ", a" + std::to_string(i);
  Result<graph::FileFacts> facts = run(names + ";\n");
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().text(), "malformed file facts for `lib/a.dart`: symbols would hold more than 268435456 bytes of text");

  Result<graph::FileFacts> fewer = run("var a, b, c;\n");
  ASSERT_TRUE(fewer) << fewer.error().text();
  EXPECT_EQ(fewer->symbols.size(), 4u);
}

}  // namespace
}  // namespace vornik::extract
