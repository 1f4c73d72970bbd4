// Definitions written on one long line, and strings after a syntax error on the same line: both
// depend on the Scala scanner's column handling (it asks for the column only when it can matter)
// and its error recovery (grammars/patches/tree-sitter-scala).
#include <string>

#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::Rows;
using front_end_testing::symbol_id_rows;

graph::FileFacts extract(std::string_view source) {
  return front_end_testing::extract(Language::Scala, source, "A.scala");
}

// The same definitions joined by `; ` on one line or written one per line.
std::string definitions(int count, std::string_view separator) {
  std::string source = "object O {";
  for (int i = 0; i < count; ++i) {
    source += separator;
    source += "def f" + std::to_string(i) + "(a: Int): Int = { g(a) + b.c(1) }";
  }
  source += separator;
  return source + "}\nclass After\n";
}

TEST(ScalaLongLines, GiveTheSymbolsOfTheSameCodeOnSeparateLines) {
  const Rows on_lines = symbol_id_rows(extract(definitions(200, "\n  ")));
  ASSERT_EQ(on_lines.size(), 203u);
  EXPECT_EQ(on_lines[1], "Method f0 Public vornik . . . A/O#f0().");
  EXPECT_EQ(symbol_id_rows(extract(definitions(200, " ; "))), on_lines);
}

struct RecoveryCase {
  std::string name, source;
  Rows symbols;
};
class ScalaErrorRecoveryOnOneLine : public testing::TestWithParam<RecoveryCase> {};

// Error recovery once read any text up to the next quote as the end of a string, so a string
// later on the line swallowed the definitions around it.
TEST_P(ScalaErrorRecoveryOnOneLine, KeepsTheDefinitionsAfterTheError) {
  EXPECT_EQ(symbol_id_rows(extract(GetParam().source)), GetParam().symbols);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScalaErrorRecoveryOnOneLine,
    testing::Values(
        RecoveryCase{"plain_string",
                     "object O { def a1(x: Int) = g(x)) ; val s = \"a\" ; def a3() = 2 }\n",
                     {"Module O Public vornik . . . A/O#", "Method a1 Public vornik . . . A/O#a1().",
                      "Const s Public vornik . . . A/O#s.", "Method a3 Public vornik . . . A/O#a3().",
                      "Module A Public vornik . . . A/"}},
        RecoveryCase{"interpolated_string",
                     "object O { def a1() = ) ; def a2() = s\"x ${y} z\" ; def a3() = 2 }\nclass After\n",
                     {"Module O Public vornik . . . A/O#", "Method a2 Public vornik . . . A/O#a2().", "Method a3 Public vornik . . . A/O#a3().",
                      "Class After Public vornik . . . A/After#", "Module A Public vornik . . . A/"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vornik::extract
