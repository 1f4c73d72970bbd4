// Java namespaces, symbols, visibility, signatures and entry points, through the driver.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::Rows;
using front_end_testing::symbol_id_rows;

// Runs the shared fixture with Java as the language. The rows below take their path part from the
// package declaration when there is one (a/b/ from "package a.b;"), and from the file name when
// there is none (Api/ from "Api.java").
graph::FileFacts extract(std::string_view source, std::string_view path = "src/app/Util.java") {
  return front_end_testing::extract(Language::Java, source, path);
}

TEST(JavaSymbols, TopLevelTypesAndTheirMembers) {
  const std::string source =
      "package a.b;\n"
      "public class Shop {\n"
      "  private int x, y;\n"
      "  protected Shop(int n) {}\n"
      "  void run() {}\n"
      "  void run(int n) {}\n"
      "  public static void main(String[] args) {}\n"
      "  class Inner { void hidden() {} }\n"
      "}\n"
      "interface Api { void call(); private void helper() {} int LIMIT = 1; }\n"
      "enum Color { RED, GREEN; public int code; Color() {} int get() { return code; } }\n"
      "record Point(int x) {}\n"
      "@interface Marker { int value(); }\n"
      "class { void lost() {} }\n";
  // Rows read kind, name, visibility, identifier, then marks. Only the first run overload appears,
  // and neither Inner nor its method does. Interface members without a modifier are Public, while
  // class and enum members without one are Internal. Fields come out as Static without the static
  // keyword. The Module row, named by the last package part, comes last.
  EXPECT_EQ(symbol_id_rows(extract(source)),
            (Rows{"Class Shop Public vornik . . . a/b/Shop#",
                  "Static x Private vornik . . . a/b/Shop#x.",
                  "Static y Private vornik . . . a/b/Shop#y.",
                  "Method Shop Protected vornik . . . a/b/Shop#Shop().",
                  "Method run Internal vornik . . . a/b/Shop#run().",
                  "Method main Public vornik . . . a/b/Shop#main(). Main",
                  "Interface Api Internal vornik . . . a/b/Api#",
                  "Method call Public vornik . . . a/b/Api#call().",
                  "Method helper Private vornik . . . a/b/Api#helper().",
                  "Enum Color Internal vornik . . . a/b/Color#",
                  "Static code Public vornik . . . a/b/Color#code.",
                  "Method Color Internal vornik . . . a/b/Color#Color().",
                  "Method get Internal vornik . . . a/b/Color#get().",
                  "Class Point Internal vornik . . . a/b/Point#",
                  "Interface Marker Internal vornik . . . a/b/Marker#",
                  "Module b Public vornik . . . a/b/"}));
}

TEST(JavaSymbols, FieldsShareTheirDeclarationAndSignatures) {
  const std::string source = "class K {\n  @Inject private final int a = 1, b;\n  public <T> T get(T x) throws E { return x; }\n}\n";
  const graph::FileFacts facts = extract(source);
  // Five symbols: the class at index 0, a and b at 1 and 2, get at 3, then one more.
  ASSERT_EQ(facts.symbols.size(), 5u);
  const graph::Symbol& a = facts.symbols[1];
  const graph::Symbol& b = facts.symbols[2];
  // The field signature keeps the annotation and the initializer and stops before the semicolon.
  // Every declarator carries it.
  EXPECT_EQ(a.signature, "@Inject private final int a = 1, b");
  EXPECT_EQ(b.signature, a.signature);
  EXPECT_EQ(b.span, a.span);
  EXPECT_EQ(b.line, 2u);
  EXPECT_EQ(facts.symbols[3].signature, "public <T> T get(T x) throws E");
  EXPECT_EQ(facts.symbols[0].signature, "class K");
}

TEST(JavaSymbols, EntryPoints) {
  const std::string source =
      "@RestController class Api {\n"
      "  @a.b.GET @Path(\"/x\") static void main() {}\n"
      "  void main(String[] a) {}\n"
      "  @get @Route @GetMapping(\"/y\") public void list() {}\n"
      "}\n"
      "@Controller @RequestMapping class Web { static int main; }\n";
  // The static main gets Main, and the non-static main(String[]) shares its identifier, so it
  // gives no row. Route marks take the last part of a qualified annotation (a.b.GET gives GET).
  // @get and @Route give none, and a field named main gets no Main mark.
  EXPECT_EQ(symbol_id_rows(extract(source, "Api.java")),
            (Rows{"Class Api Internal vornik . . . Api/Api# Route=RestController",
                  "Method main Internal vornik . . . Api/Api#main(). Main Route=GET Route=Path",
                  "Method list Public vornik . . . Api/Api#list(). Route=GetMapping",
                  "Class Web Internal vornik . . . Api/Web# Route=Controller Route=RequestMapping",
                  "Static main Internal vornik . . . Api/Web#main.",
                  "Module Api Public vornik . . . Api/"}));
}

TEST(JavaSymbols, DefinitionBindingsLeaveOutTheModule) {
  const graph::FileFacts facts = extract("class A { void f() {} void f(int x) {} }\n", "A.java");
  Rows definitions = front_end_testing::binding_rows(facts, graph::BindingKind::Definition);
  // Both overloads bind their name; the driver kept only the first symbol of their identifier.
  EXPECT_EQ(definitions, (Rows{"Definition A@0 s0", "Definition f@10 s0", "Definition f@22 s0"}));
  EXPECT_EQ(facts.symbols.size(), 3u);
}

}  // namespace
}  // namespace vornik::extract
