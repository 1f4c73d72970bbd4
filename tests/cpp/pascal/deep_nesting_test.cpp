// Pascal sources nested 100,000 and 1,000,000 levels deep give facts, never a crash: every pass
// walks with an explicit stack. Symbols never nest deeper than a type's members.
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

Result<graph::FileFacts> run(const std::string& source, std::string_view path = "P.dpr") {
  return extract_file_with_bindings(Language::Pascal, source, path, {});
}

class PascalDeepNesting : public testing::TestWithParam<std::size_t> {};

TEST_P(PascalDeepNesting, ParenthesesAndCalls) {
  const std::size_t depth = GetParam();
  const std::string source = "program P;\nbegin\n  Total := " + repeat("(", depth) + "Value" + repeat(")", depth) +
                             ";\n  Run(" + repeat("Wrap(", depth / 4) + repeat(")", depth / 4) + ");\nend.\n";
  Result<graph::FileFacts> facts = run(source);
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(names_of(*facts, graph::RefRole::Read), (Rows{"Value"}));
  EXPECT_EQ(names_of(*facts, graph::RefRole::Call).size(), depth / 4 + 1);
}

TEST_P(PascalDeepNesting, Blocks) {
  const std::size_t depth = GetParam();
  const std::string source = "program P;\nbegin\n" + repeat("begin ", depth) + "Run; " + repeat("end; ", depth) +
                             "\nend.\n";
  Result<graph::FileFacts> facts = run(source);
  ASSERT_TRUE(facts) << facts.error().text();
  // Module, program, the program's block, then one Block per level.
  EXPECT_EQ(facts->scopes.size(), 3 + depth);
  EXPECT_EQ(names_of(*facts, graph::RefRole::Read), (Rows{"Run"}));
}

// Procedures nested among each other's local declarations: only the outermost is a symbol and
// has a scope; every parameter binds in it.
TEST_P(PascalDeepNesting, NestedProcedures) {
  const std::size_t depth = GetParam() / 4;
  const std::string source = "program P;\n" + repeat("procedure Inner(Arg: Integer); ", depth) +
                             repeat("begin end; ", depth) + "begin\nend.\n";
  Result<graph::FileFacts> facts = run(source);
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(facts->symbols.size(), 2u);
  EXPECT_EQ(facts->scopes.size(), 4u);
  EXPECT_EQ(front_end_testing::binding_rows(*facts, graph::BindingKind::Param).size(), depth);
}

INSTANTIATE_TEST_SUITE_P(Depths, PascalDeepNesting, testing::Values(100'000, 1'000'000));

}  // namespace
}  // namespace vornik::extract
