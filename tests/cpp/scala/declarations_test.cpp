// Scala namespaces, definitions, kinds, visibility, signatures and entry points, through the driver.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::Rows;
using front_end_testing::symbol_id_rows;

// With no package clause the tests below take the file stem as the root (A.scala gives A/). A
// package clause replaces it, as com.example does for this default path.
graph::FileFacts extract(std::string_view source, std::string_view path = "src/app/Main.scala") {
  return front_end_testing::extract(Language::Scala, source, path);
}

TEST(ScalaSymbols, DefinitionsAndMembers) {
  // Several lines give no symbol: the second bar overload, the abstract area, the (a, b) pattern,
  // the local nested def, the println statement, the constructor parameter x and the given itself.
  const std::string source =
      "package com.example\n"
      "class Foo(x: Int) extends Base {\n"
      "  def bar(x: Int): Int = x\n"
      "  def bar(s: String): Int = 0\n"
      "  private[core] def f = 1\n"
      "  protected def g = 2\n"
      "  private val p = 3\n"
      "  protected[this] val q = 4\n"
      "  def area: Double\n"
      "  val (a, b) = pair\n"
      "  var m = 0\n"
      "  type Alias = List[Int]\n"
      "  class Inner { def deep() = 1 }\n"
      "  def outer() = { def nested() = 1; nested() }\n"
      "  println(\"statement\")\n"
      "}\n"
      "object App { def main(args: Array[String]): Unit = () }\n"
      "trait Shape\n"
      "enum Color {\n"
      "  case Red, Green\n"
      "  def next = Red\n"
      "  case Blue extends Color\n"
      "}\n"
      "package object tools { val z = 1 }\n"
      "def main() = run()\n"
      "given Ordering[Int] = { object Hidden; ord }\n";
  // Visibility follows the modifier: private is Private, protected is Protected, and the qualified
  // private[core] and protected[this] are Internal. val becomes Const and var Static. Enum cases
  // come before the enum's methods, object Hidden inside the given sits directly under the
  // package, both mains end in Main, and the package's Module row comes last.
  EXPECT_EQ(symbol_id_rows(extract(source)),
            (Rows{"Class Foo Public vornik . . . com/example/Foo#",
                  "Method bar Public vornik . . . com/example/Foo#bar().",
                  "Method f Internal vornik . . . com/example/Foo#f().",
                  "Method g Protected vornik . . . com/example/Foo#g().",
                  "Const p Private vornik . . . com/example/Foo#p.",
                  "Const q Internal vornik . . . com/example/Foo#q.",
                  "Static m Public vornik . . . com/example/Foo#m.",
                  "TypeAlias Alias Public vornik . . . com/example/Foo#Alias#",
                  "Class Inner Public vornik . . . com/example/Foo#Inner#",
                  "Method deep Public vornik . . . com/example/Foo#Inner#deep().",
                  "Method outer Public vornik . . . com/example/Foo#outer().",
                  "Module App Public vornik . . . com/example/App#",
                  "Method main Public vornik . . . com/example/App#main(). Main",
                  "Trait Shape Public vornik . . . com/example/Shape#",
                  "Enum Color Public vornik . . . com/example/Color#",
                  "Const Red Public vornik . . . com/example/Color#Red.",
                  "Const Green Public vornik . . . com/example/Color#Green.",
                  "Const Blue Public vornik . . . com/example/Color#Blue.",
                  "Method next Public vornik . . . com/example/Color#next().",
                  "Module tools Public vornik . . . com/example/tools#",
                  "Const z Public vornik . . . com/example/tools#z.",
                  "Method main Public vornik . . . com/example/main(). Main",
                  "Module Hidden Public vornik . . . com/example/Hidden#",
                  "Module example Public vornik . . . com/example/"}));
}

TEST(ScalaSymbols, PackageBodiesKeepTheRootNamespaces) {
  // Nested package bodies add no level: C inside package b still lands under a/, and only a gets a
  // Module row.
  EXPECT_EQ(symbol_id_rows(extract("package a {\n  package b {\n    class C\n  }\n  class D\n}\n", "X.scala")),
            (Rows{"Class C Public vornik . . . a/C#", "Class D Public vornik . . . a/D#",
                  "Module a Public vornik . . . a/"}));
}

// The shared regression input scala_extension_shadows_member.scala and Scala 3's IArray: an
// extension's method named as one of the type's own members, before or after it, never takes the
// member's identifier; it is the next overload (and a second such one is dropped, as overloads
// are). Names the type's own methods do not use, even another type's, stay plain.
TEST(ScalaSymbols, ExtensionMethodsNeverTakeTheTypesOwnIdentifiers) {
  const std::string source =
      "object Box:\n"
      "  extension (b: Box[Int]) def apply(n: Int): Int = n\n"
      "  def apply[T](xs: T*): Box[T] = ???\n"
      "  def get: Int = 1\n"
      "  extension (b: Box[Int])\n"
      "    def get: Int = 2\n"
      "    def size: Int = 0\n"
      "  extension (b: Box[Long]) def apply(n: Int): Long = n\n"
      "class Other:\n"
      "  def size: Int = 1\n"
      "  extension (o: Other) { def size: Int = 2 }\n"
      "  extension (o: Other) { def length: Int = 3 }\n";
  Rows rows;
  // Cuts the fixed "vornik . . . " prefix every identifier here starts with, and appends
  // symbol.line so each row shows which definition took which identifier.
  for (const graph::Symbol& symbol : extract(source, "A.scala").symbols)
    rows.push_back(symbol.id.to_scip_string().substr(std::string_view("vornik . . . ").size()) + " " +
                   std::to_string(symbol.line));
  EXPECT_EQ(rows, (Rows{"A/Box# 1", "A/Box#apply(+1). 2", "A/Box#apply(). 3", "A/Box#get(). 4",
                        "A/Box#get(+1). 6", "A/Box#size(). 7", "A/Other# 9",
                        "A/Other#size(). 10", "A/Other#size(+1). 11", "A/Other#length(). 12", "A/ 1"}));
}

TEST(ScalaSymbols, Signatures) {
  const std::string source =
      "package com.example\n"
      "class Foo { def bar(x: Int): Int = x }\n"
      "object O {\n"
      "  val n: Int = 1\n"
      "  var m = 0\n"
      "  type T = Map[String,\n    Int]\n"
      "}\n"
      "enum E { case Red, Blue; case Green(x: Int, y: Int) extends E }\n";
  Rows signatures;
  for (const graph::Symbol& symbol : extract(source).symbols) signatures.push_back(symbol.name + ": " + symbol.signature);
  // A signature stops before the body or '='. val keeps its declared type, while var m has none to
  // keep. The two-line alias keeps only type T, an enum case keeps its parameters and extends
  // clause, and the package row's signature is empty.
  EXPECT_EQ(signatures, (Rows{"Foo: class Foo", "bar: def bar(x: Int): Int", "O: object O", "n: val n: Int",
                              "m: var m", "T: type T", "E: enum E", "Red: Red", "Blue: Blue",
                              "Green: Green(x: Int, y: Int) extends E", "example: "}));
}

// An access modifier on an enum sets its visibility like any other definition's; the enum, its
// cases and its members stay symbols, and the modifiers begin its span and signature.
struct EnumVisibilityCase {
  std::string name, source;
  Rows symbols;
};
class ScalaEnumVisibility : public testing::TestWithParam<EnumVisibilityCase> {};

TEST_P(ScalaEnumVisibility, ComesFromTheModifiers) {
  const EnumVisibilityCase& c = GetParam();
  const graph::FileFacts facts = extract(c.source, "E.scala");
  Rows rows;
  // Every row but the file's own Module E, named from the E.scala stem, is compared, so the cases
  // list only the enum, its cases and members, plus object O in the member case.
  for (const graph::Symbol& symbol : facts.symbols)
    if (symbol.kind != graph::SymbolKind::Module || symbol.name != "E")
      rows.push_back(std::string(graph::name_of(symbol.kind)) + " " + symbol.name + " " +
                     std::string(graph::name_of(symbol.visibility)) + " |" + symbol.signature + "|");
  EXPECT_EQ(rows, c.symbols);
  ASSERT_GE(facts.symbols.size(), 2u);
  // No source starts with a space, so this expects 0: the first symbol's span opens at its first
  // modifier, such as sealed or private[core], not at enum; in the member case that symbol is
  // object O.
  EXPECT_EQ(facts.symbols[0].span.start, c.source.find_first_not_of(" "));
  ASSERT_GE(facts.scopes.size(), 2u);
  // scopes[0] is the file's module scope, so scopes[1] is the first type's scope, and it must
  // start where that symbol's span does.
  EXPECT_EQ(facts.scopes[1].span.start, facts.symbols[0].span.start);
}

// private[core] maps to Internal, and private after sealed still sets Private. Cases and members
// stay Public whatever the enum's visibility, and an indented enum's signature keeps its trailing
// colon.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScalaEnumVisibility,
    testing::Values(
        EnumVisibilityCase{"private", "private enum Secret { case A, B }\n",
                           {"Enum Secret Private |private enum Secret|", "Const A Public |A|", "Const B Public |B|"}},
        EnumVisibilityCase{"protected_indented", "protected enum Guarded:\n  case On\n  def flip = On\n",
                           {"Enum Guarded Protected |protected enum Guarded:|", "Const On Public |On|",
                            "Method flip Public |def flip|"}},
        EnumVisibilityCase{"qualified", "private[core] enum Scoped { case X }\n",
                           {"Enum Scoped Internal |private[core] enum Scoped|", "Const X Public |X|"}},
        EnumVisibilityCase{"after_other_modifiers", "sealed private enum Kind { case K }\n",
                           {"Enum Kind Private |sealed private enum Kind|", "Const K Public |K|"}},
        EnumVisibilityCase{"member", "object O { protected enum Inner { case I } }\n",
                           {"Module O Public |object O|", "Enum Inner Protected |protected enum Inner|",
                            "Const I Public |I|"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vornik::extract
