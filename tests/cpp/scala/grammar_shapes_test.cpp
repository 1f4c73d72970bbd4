// Shapes of real Scala 3 code that tree-sitter-scala 0.26.0 turned into parse errors and 0.26.13
// (grammars/Cargo.toml) reads: each keeps the definitions after it. Two more that 0.26.13 read as
// parse errors are read through its scanner patch (grammars/patches/tree-sitter-scala/02): a
// using clause on a line of its own, and an argument list on the line of `then`.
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

// The shared regression input scala_extension_using.scala (reduced from a Scala 3 test source,
// Apache-2.0): the extension's using clause on a line of its own opened the extension's body, and
// its methods were lost. They are members of the object around the extension.
TEST(ScalaGrammarShapes, ExtensionWithAUsingClauseOnItsOwnLine) {
  const graph::FileFacts facts = extract(
      "object toplevel {\n"
      "\n"
      "import util.ChainingOps.{*, given}\n"
      "\n"
      "object S {\n"
      "\n"
      "trait AllocatedNodeTypeFamily:\n"
      "  type Node\n"
      "\n"
      "trait Parser[+A] private[S] () :\n"
      "  type SpcNd\n"
      "\n"
      "type OutliningParser[+A, +Node]\n"
      "= Parser[A] { type SpcNd <: Node }\n"
      "\n"
      "extension [R1] (g1: Parser[R1] )\n"
      "              (using pfmoIspcndi: ParserFlatMapOp.ISpcNdInvariant = new ParserFlatMapOp.ISpcNdInvariant {}.asInstanceOf[ParserFlatMapOp.ISpcNdInvariant { type SpcNdObj = g1.SpcNd } ] )\n"
      "\n"
      "            def     map[R2] (m: R1 => (       R2  ) ): OutliningParser[R2, g1.SpcNd] = new Parser[Any] {}.asInstanceOf\n"
      "            def flatMap[R2] (m: R1 => (Parser[R2] ) ): OutliningParser[R2, g1.SpcNd] = new Parser[Any] {}.asInstanceOf\n"
      "\n"
      "object ParserFlatMapOp {\n"
      "\n"
      "  given given_ISpcNdInvariant_PModAllocatedNodeTypeFamily\n"
      "  : (x: AllocatedNodeTypeFamily ) => (ISpcNdInvariant { type SpcNdObj = x.Node })\n"
      "  = new ISpcNdInvariant {}.asInstanceOf\n"
      "\n"
      "  trait ISpcNdInvariant :\n"
      "    type SpcNdObj\n"
      "\n"
      "} // ParserFlatMapOp.\n"
      "\n"
      "def defaultIntParser\n"
      "  : Parser[Int]\n"
      "= new Parser[Any] {}.asInstanceOf\n"
      "\n"
      "} // S.\n"
      "\n"
      "locally :\n"
      "  locally :\n"
      "    for\n"
      "      r1 <- S.defaultIntParser\n"
      "      r2 <- S.defaultIntParser\n"
      "    yield { 5 }\n"
      "  .toString()\n"
      "\n"
      "}\n");
  const Rows symbols = symbol_id_rows(facts);
  ASSERT_EQ(symbols.size(), 14u);
  EXPECT_EQ(symbols[7], "Method map Public vornik . . . A/toplevel#S#map().");
  EXPECT_EQ(symbols[8], "Method flatMap Public vornik . . . A/toplevel#S#flatMap().");
  EXPECT_EQ(front_end_testing::names_of(facts, graph::RefRole::Call), (Rows{"locally", "locally", "toString"}));
}

// An extension's methods in a type body, whatever the shape of its body and clauses.
TEST(ScalaGrammarShapes, ExtensionMethodsAreMembersOfTheTypeAround) {
  const graph::FileFacts facts = extract(
      "object S {\n"
      "  extension (x: Int)\n"
      "    def a: Int = 1\n"
      "    def b: Int = 2\n"
      "  extension (y: Int) {\n"
      "    def c: Int = 3\n"
      "  }\n"
      "  extension (z: Int) def d: Int = 4\n"
      "  extension (z: Int)\n"
      "    (using q: Int)\n"
      "    def e: Int = 5\n"
      "}\n");
  EXPECT_EQ(symbol_id_rows(facts),
            (Rows{"Module S Public vornik . . . A/S#", "Method a Public vornik . . . A/S#a().",
                  "Method b Public vornik . . . A/S#b().", "Method c Public vornik . . . A/S#c().",
                  "Method d Public vornik . . . A/S#d().", "Method e Public vornik . . . A/S#e().",
                  "Module A Public vornik . . . A/"}));
}

// The shared regression input scala_multiline_if_call.scala (from a Scala 3 test source,
// Apache-2.0): the argument list of `x.exists` on the line of `then` was cut off the condition.
TEST(ScalaGrammarShapes, ArgumentsOnTheLineOfThen) {
  const graph::FileFacts facts = extract(
      "val x = Some(10)\n"
      "\n"
      "def f =\n"
      "   if x.exists\n"
      "         (x => x == 10) then\n"
      "      println(\"Yes\")\n"
      "   else\n"
      "      println(\"No\")");
  EXPECT_EQ(front_end_testing::refs_of(facts, graph::RefRole::Call),
            (Rows{"Some@8", "exists@34 q=x", "println@76", "println@105"}));
  // A line that only opens with parentheses still starts a statement of its own: `make` is read,
  // not called with `(work(v))`.
  const graph::FileFacts statements = extract("def g =\n  val v = make\n  (work(v)).run()\n");
  EXPECT_EQ(front_end_testing::names_of(statements, graph::RefRole::Call), (Rows{"work", "run"}));
}

}  // namespace
}  // namespace vornik::extract
