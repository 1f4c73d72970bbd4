// Empty, truncated and garbled sources, one table across the front ends: an empty file gives its
// Module symbol and scope and nothing else, and broken text still gives facts that pass the
// driver's validation. Error recovery can leave zero-width names at the very end of a file, so
// every prefix of a small file that uses most of a front end's rules must give valid facts too.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::Rows;

// One row per front end. The empty source is extracted at empty_path and each broken text at
// broken_path; with no broken texts, only the empty file is checked.
struct BrokenCase {
  std::string name;  // the language
  Language language;
  // The expected module row shows how each front end uses this path. The Swift and Solidity rows
  // keep the directory in the id, while the others keep only the file stem.
  std::string empty_path;
  // The row reads kind, name, visibility and then the id's string form.
  std::string module_row;  // the empty file's one symbol, as symbol_id_rows shows it
  std::vector<std::string> broken{};
  // Most rows take a different file for the broken texts. The Lua, Luau, Shell and Hcl rows reuse
  // the empty file's path.
  std::string broken_path{};
};

class EmptyAndBrokenSources : public testing::TestWithParam<BrokenCase> {};

TEST_P(EmptyAndBrokenSources, GiveValidFacts) {
  const BrokenCase& c = GetParam();
  // The empty source checks the smallest output: one symbol with no signature, one zero-width
  // Module scope, and no references or bindings.
  const graph::FileFacts empty = front_end_testing::extract(c.language, "", c.empty_path);
  EXPECT_EQ(front_end_testing::symbol_id_rows(empty), (Rows{c.module_row}));
  // This asserts rather than expects, so a wrong count stops the test before symbols[0] is read.
  ASSERT_EQ(empty.symbols.size(), 1u);
  EXPECT_EQ(empty.symbols[0].signature, "");
  EXPECT_EQ(front_end_testing::scope_rows(empty), (Rows{"0 Module [0,0) -"}));
  EXPECT_TRUE(empty.references.empty());
  EXPECT_TRUE(empty.bindings.empty());
  // The facts carry the language by its string form, as Language::as_str gives it.
  EXPECT_EQ(empty.lang, c.language.as_str());

  for (const std::string& broken : c.broken) {
    // Each failure is labelled with the broken text that caused it, as several texts share one
    // test.
    SCOPED_TRACE(broken);
    const graph::FileFacts facts = front_end_testing::extract(c.language, broken, c.broken_path);
    // Broken text must still give at least one symbol.
    EXPECT_FALSE(facts.symbols.empty());
    EXPECT_EQ(facts.lang, c.language.as_str());
  }
}

// Most rows mix a declaration cut off mid-parameter list, an assignment with no value, unbalanced
// braces, and empty package or import clauses. They also place the bytes 0xFF 0xFE where a name
// should be; the CSharp row keeps only that last case. Tests are named after the language.
INSTANTIATE_TEST_SUITE_P(
    Table, EmptyAndBrokenSources,
    testing::Values(
        BrokenCase{"Java", Language::Java, "src/Empty.java", "Module Empty Public vornik . . . Empty/",
                   {"class A { void f(int", "class A { void f() { int x = ; }", "}}}{{{ class",
                    "package ;\nimport ;\nclass A extends { }", "class A { void f(\xff\xfe x) {} }"},
                   "B.java"},
        BrokenCase{"Kotlin", Language::Kotlin, "src/Empty.kt", "Module Empty Public vornik . . . Empty/",
                   {"class A { fun f(a: Int", "fun f() { val x = }", "}}}{{{ class", "package\nimport\nclass A : { }",
                    "fun f(\xff\xfe: Int) {}"},
                   "B.kt"},
        BrokenCase{"Scala", Language::Scala, "src/Empty.scala", "Module Empty Public vornik . . . Empty/",
                   {"class A { def f(a: Int", "object O { val x = }", "}}}{{{ class",
                    "package\nimport\nclass A extends { }", "def f(\xff\xfe: Int) = 1"},
                   "B.scala"},
        BrokenCase{"CSharp", Language::CSharp, "src/Empty.cs", "Module Empty Public vornik . . . Empty/",
                   {"class A { void F(\xff\xfe x) { } }"}, "B.cs"},
        BrokenCase{"Swift", Language::Swift, "Sources/Empty.swift", "Module Empty Public vornik . . . Sources/Empty/",
                   {"class A { func f(a: Int", "func f() { let x = }", "}}}{{{ class", "import\nclass : { }",
                    "func f(\xff\xfe: Int) {}"},
                   "B.swift"},
        BrokenCase{"Pascal", Language::Pascal, "src/Empty.pas", "Module Empty Public vornik . . . Empty/",
                   {"unit A; interface type T = class procedure", "program P; begin X := end.", "end end begin",
                    "uses ;", "procedure P(\xff\xfe: Integer); begin end;"},
                   "B.pas"},
        BrokenCase{"Solidity", Language::Solidity, "src/Empty.sol", "Module Empty Public vornik . . . src/Empty/",
                   {"contract A { function f(uint a", "function f() { uint x = }", "}}}{{{ contract",
                    "import\ncontract : { }", "contract A { function f(\xff\xfe a) {} }"},
                   "B.sol"},
        BrokenCase{"Lua", Language::Lua, "m.lua", "Module m Public vornik . . . m/",
                   {"function (( end end = = {{ local \xff\xfe = require("}, "m.lua"},
        BrokenCase{"Luau", Language::Luau, "m.lua", "Module m Public vornik . . . m/",
                   {"function (( end end = = {{ local \xff\xfe = require("}, "m.lua"},
        BrokenCase{"Shell", Language::Shell, "run.sh", "Module run Public vornik . . . run/",
                   {"f() { if then fi; $(( \xff\xfe() { echo \"unterminated\n"}, "run.sh"},
        BrokenCase{"Hcl", Language::Hcl, "main.tf", "Module main Public vornik . . . main/",
                   {"resource \"a\" \"b\" { x = var. \xff\xfe {{ "}, "main.tf"}),
    [](const auto& info) { return info.param.name; });

// One file per front end whose every prefix is extracted.
struct PrefixCase {
  std::string name;  // the language
  Language language;
  std::string path, source;
};

class EveryPrefix : public testing::TestWithParam<PrefixCase> {};

TEST_P(EveryPrefix, OfAFileGivesValidFacts) {
  const PrefixCase& c = GetParam();
  // The whole source and its path go to the fixture helper, which does the cutting and checking.
  front_end_testing::expect_every_prefix_valid(c.language, c.source, c.path);
}

// Each source packs many of its language's constructs into a few lines, so cut points land inside
// many different rules. These include packages and imports, annotations, base lists, several
// declarators in one statement, variadic or array parameters, lambdas, loops, catches, member
// calls and compound assignments.
INSTANTIATE_TEST_SUITE_P(
    Table, EveryPrefix,
    testing::Values(
        PrefixCase{"Java", Language::Java, "A.java",
                   "package a.b;\nimport java.util.List;\n@RestController public class A extends B implements C {\n"
                   "  private int x = 1, y;\n  public static void main(String[] args, int... rest) {\n"
                   "    var z = new Foo(); for (String s : args) { this.run(s); }\n"
                   "    try { } catch (IOException e) { } Fn f = (p, q) -> p; total += x;\n  }\n"
                   "  native void run();\n}\n"},
        PrefixCase{"Kotlin", Language::Kotlin, "A.kt",
                   "package a.b\nimport kotlin.collections.List\n@Ann internal class A(val x: Int) : B(), C by d {\n"
                   "  private var y: Map<String, Int>? = null\n  fun main(args: Array<String>): Int {\n"
                   "    val z = Foo(); for (s in args) { this.run(s) }\n"
                   "    items.map { p -> p * 2 }; total = x + 1\n    return 0\n  }\n"
                   "  companion object { const val K = 1 }\n}\n"},
        PrefixCase{"Scala", Language::Scala, "A.scala",
                   "package a.b\nimport scala.collection.mutable.{ListBuffer, Map => M}\n"
                   "class A(val x: Int) extends B(1) with C {\n  private var y: Map[String, Int] = null\n"
                   "  def main(args: Array[String]): Int = {\n    val z = new Foo(); for (s <- args) { this.run(s) }\n"
                   "    items.map { p => p * 2 }; total = x + 1\n    0\n  }\n}\nenum E { case R, G }\n"},
        PrefixCase{"CSharp", Language::CSharp, "A.cs",
                   "using System.Linq;\nnamespace Acme;\n[Route(\"x\")] public class Repo : Base<Order>, IStore {\n"
                   "  private int count = 0, other;\n  public Order Find(int id, List<Item> items) {\n"
                   "    var order = new Order(); foreach (var item in items) { this.Save(item); }\n"
                   "    try { } catch (IOException ex) { } count += id; return order;\n  }\n"
                   "  static void Main(string[] args) => Run<int>(args);\n}\n"},
        PrefixCase{"Swift", Language::Swift, "A.swift",
                   "import Foundation\npublic class A: B, C<D> {\n  private var y: [String: Int]? = nil\n"
                   "  func main(args: [String]) -> Int {\n    let z = Foo(); for s in args { self.run(s) }\n"
                   "    items.map { (p: Int) in p * 2 }; total = x + 1\n    return 0\n  }\n"
                   "  enum K { case a, b }\n}\nextension A: P { init(q: Int) {} }\n"},
        PrefixCase{"Pascal", Language::Pascal, "A.pas",
                   "unit A;\ninterface\nuses SysUtils, System.Classes;\ntype\n  TC = (Red, Green);\n"
                   "  TFoo = class(TBase, IBar)\n    F: Integer;\n  private\n    function Area(W, H: Double): Double;\n"
                   "  end;\nimplementation\nprocedure Go(Force: Boolean);\nvar X: Integer;\nbegin\n"
                   "  Total := Count + Compute(Value);\n  Shape.Resize(Factor); Obj.Count := 10;\n"
                   "  if Force then begin Run; end;\nend;\nend.\n"},
        PrefixCase{"Solidity", Language::Solidity, "V.sol",
                   "pragma solidity ^0.8.0;\nimport {A, B as C} from \"./A.sol\";\ncontract V is A, L.B {\n"
                   "  mapping(address => Acct) accts;\n  struct P { uint a; }\n  enum E { X, Y }\n"
                   "  function pay(address to, Coin[] memory c) external returns (Receipt r) {\n"
                   "    uint256 x = 1; (uint a, uint b) = (1, 2);\n"
                   "    token.transfer(to, x); total += x; { helper(); }\n"
                   "  }\n}\n"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vornik::extract
