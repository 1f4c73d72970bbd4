// C# namespaces, symbols, visibility, signatures and entry points, through the driver.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::Rows;
using front_end_testing::symbol_id_rows;

// The namespaces in the source, not this default path, give the ids in the first test; the second
// test passes P.cs, which has no namespace.
graph::FileFacts extract(std::string_view source, std::string_view path = "src/Models/User.cs") {
  return front_end_testing::extract(Language::CSharp, source, path);
}

TEST(CSharpSymbols, TypesMembersAndNesting) {
  const std::string source =
      "namespace A {\n"
      "  namespace B { class C { } }\n"
      "  public class Outer {\n"
      "    private int a, b;\n"
      "    public int Count { get; set; }\n"
      "    protected internal Outer(int x) { }\n"
      "    private protected Outer() { }\n"
      "    class Inner { void Deep() { } }\n"
      "    delegate void D(); event D E; int this[int i] => 0; ~Outer() { }\n"
      "    void Body() { class Local { } }\n"
      "  }\n"
      "  interface IShape { double Area(); private void Scale(); class Nested { } }\n"
      "  enum Color { Red, Green = 2 }\n"
      "  struct P { } record R(int X);\n"
      "}\n"
      "namespace X { class Y { } }\n";
  // Types and members without modifiers are Internal. Interface members are Public even when
  // marked private. Nested types chain with '#' (Outer#Inner#), unlike the C++ '/'. Of the two
  // Outer constructors only one row appears, Protected. Delegates, events, the indexer, the
  // destructor, the local class, namespace X and the record's X give no row. The Module row comes
  // last and is named after namespace A.
  EXPECT_EQ(symbol_id_rows(extract(source)),
            (Rows{"Class C Internal vornik . . . A/C#",
                  "Class Outer Public vornik . . . A/Outer#",
                  "Static a Private vornik . . . A/Outer#a.",
                  "Static b Private vornik . . . A/Outer#b.",
                  "Method Count Public vornik . . . A/Outer#Count().",
                  "Method Outer Protected vornik . . . A/Outer#Outer().",
                  "Class Inner Internal vornik . . . A/Outer#Inner#",
                  "Method Deep Internal vornik . . . A/Outer#Inner#Deep().",
                  "Method Body Internal vornik . . . A/Outer#Body().",
                  "Interface IShape Internal vornik . . . A/IShape#",
                  "Method Area Public vornik . . . A/IShape#Area().",
                  "Method Scale Public vornik . . . A/IShape#Scale().",
                  "Class Nested Public vornik . . . A/IShape#Nested#",
                  "Enum Color Internal vornik . . . A/Color#",
                  "Const Red Public vornik . . . A/Color#Red.",
                  "Const Green Public vornik . . . A/Color#Green.",
                  "Struct P Internal vornik . . . A/P#",
                  "Class R Internal vornik . . . A/R#",
                  "Class Y Internal vornik . . . A/Y#",
                  "Module A Public vornik . . . A/"}));
}

TEST(CSharpSymbols, SignaturesAndEntryPoints) {
  const std::string source =
      "class Program {\n"
      "  private int a, b;\n"
      "  public int Count { get; set; }\n"
      "  static void Main(string[] args) { }\n"
      "}\n"
      "class Other { static int Main() => 0; }\n"
      "class Third { void Main() { } static void main() { } static int Main { get; } }\n"
      "enum E { First = 1, Second }\n";
  // Under P.cs with no namespace the Module symbol takes the name P and an empty signature, hence
  // the final "P | " row.
  const graph::FileFacts facts = extract(source, "P.cs");
  Rows rows;
  for (const graph::Symbol& symbol : facts.symbols)
    rows.push_back(symbol.name + (symbol.entry_points.empty() ? "" : " Main") + " | " + symbol.signature);
  // Each declarator of a field repeats the whole field declaration as its signature. A property's
  // signature stops after its name. Only static Main, with a void or int return and a block or
  // expression body, is marked Main. An instance Main, a lowercase main and a static property Main
  // are not.
  EXPECT_EQ(rows, (Rows{"Program | class Program", "a | private int a, b", "b | private int a, b",
                        "Count | public int Count", "Main Main | static void Main(string[] args)",
                        "Other | class Other", "Main Main | static int Main() => 0", "Third | class Third",
                        "Main | void Main()", "main | static void main()", "E | enum E", "First | First = 1",
                        "Second | Second", "P | "}));
}

}  // namespace
}  // namespace vornik::extract
