// Shapes of real Scala 3 code that tree-sitter-scala 0.26.0 turned into parse errors and 0.26.13
// (grammars/Cargo.toml) reads: each keeps the definitions after it.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::Rows;
using front_end_testing::scope_rows;
using front_end_testing::symbol_id_rows;
using front_end_testing::type_ref_rows;

graph::FileFacts extract(std::string_view source) {
  return front_end_testing::extract(Language::Scala, source, "A.scala");
}

// A brace-less `for` whose body starts with a `def` (from the compiler's Run.scala). The companion
// object shares the class's descriptor, so its member lands under the class's identifier.
TEST(ScalaGrammarShapes, BracelessForWithADefKeepsTheRestOfTheClass) {
  const graph::FileFacts facts = extract(
      "class Run {\n"
      "  def a(): Int = 1\n"
      "  def runPhases() = {\n"
      "    if verbose then\n"
      "      for (unit <- units)\n"
      "        def printCtx(unit: Int) = phase.printingContext(\n"
      "          unit)\n"
      "        last = printTree(printCtx(unit))\n"
      "    if reached then\n"
      "      done = true\n"
      "  }\n"
      "  def b(): Int = 2\n"
      "}\n"
      "object Run {\n"
      "  def c(): Int = 3\n"
      "}\n");
  EXPECT_EQ(symbol_id_rows(facts),
            (Rows{"Class Run Public vornik . . . A/Run#", "Method a Public vornik . . . A/Run#a().",
                  "Method runPhases Public vornik . . . A/Run#runPhases().", "Method b Public vornik . . . A/Run#b().",
                  "Method c Public vornik . . . A/Run#c().", "Module A Public vornik . . . A/"}));
  EXPECT_EQ(scope_rows(facts), (Rows{"0 Module [0,310) -", "1 Type [0,275) 0", "2 Function [14,30) 1",
                                     "3 Function [33,254) 1", "4 Function [107,171) 3", "5 Function [257,273) 1",
                                     "6 Type [276,309) 0", "7 Function [291,307) 6"}));
}

// A local object with two parents in a brace-less body.
TEST(ScalaGrammarShapes, LocalObjectWithParentsInABracelessBody) {
  const graph::FileFacts facts = extract(
      "object G {\n"
      "  def init(): Unit =\n"
      "    object impl extends A(1), B\n"
      "    use(impl)\n"
      "  def other(): Int = 2\n"
      "}\n");
  EXPECT_EQ(front_end_testing::names_of(facts, graph::RefRole::IsImplementation), (Rows{"A", "B"}));
  EXPECT_EQ(scope_rows(facts), (Rows{"0 Module [0,103) -", "1 Type [0,102) 0", "2 Function [13,80) 1",
                                     "3 Type [36,63) 2", "4 Function [80,100) 1"}));
  EXPECT_EQ(symbol_id_rows(facts)[2], "Method other Public vornik . . . A/G#other().");
}

// A capture-checking self type (`Iter^`) and a capture-checked parameter type.
TEST(ScalaGrammarShapes, CaptureCheckedSelfTypeKeepsTheNextDefinition) {
  const graph::FileFacts facts = extract("class Iter:\n  self: Iter^ =>\n\ndef test(it: Iter^) = it\n");
  EXPECT_EQ(symbol_id_rows(facts), (Rows{"Class Iter Public vornik . . . A/Iter#", "Method test Public vornik . . . A/test().",
                                         "Module A Public vornik . . . A/"}));
  EXPECT_EQ(scope_rows(facts), (Rows{"0 Module [0,55) -", "1 Type [0,30) 0", "2 Function [30,54) 0"}));
  EXPECT_EQ(type_ref_rows(facts).size(), 1u);
}

}  // namespace
}  // namespace vornik::extract
