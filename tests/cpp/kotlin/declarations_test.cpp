// Kotlin namespaces, symbols, kinds, visibility, signatures and entry points, through the driver.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::Rows;
using front_end_testing::symbol_id_rows;

graph::FileFacts extract(std::string_view source, std::string_view path = "src/main/kotlin/App.kt") {
  return front_end_testing::extract(Language::Kotlin, source, path);
}

struct NamespaceCase {
  std::string name, source, path, module_scip;
};
class KotlinNamespaces : public testing::TestWithParam<NamespaceCase> {};

// The Module symbol's identifier shows the namespaces the file ended up with.
TEST_P(KotlinNamespaces, ComeFromThePackageHeaderElseThePath) {
  const NamespaceCase& c = GetParam();
  const graph::FileFacts facts = extract(c.source, c.path);
  ASSERT_FALSE(facts.symbols.empty());
  EXPECT_EQ(facts.symbols.back().kind, graph::SymbolKind::Module);
  EXPECT_EQ(facts.symbols.back().id.to_scip_string(), c.module_scip);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KotlinNamespaces,
    testing::Values(
        NamespaceCase{"package", "package com.acme\n", "src/main/kotlin/App.kt", "vornik . . . com/acme/"},
        NamespaceCase{"single_part_package", "package acme\n", "x/App.kt", "vornik . . . acme/"},
        NamespaceCase{"path", "fun f() {}\n", "src/main/kotlin/App.kt", "vornik . . . main/kotlin/App/"},
        NamespaceCase{"script_suffix_first", "", "build.gradle.kts", "vornik . . . `build.gradle`/"},
        NamespaceCase{"one_suffix_only", "", "Foo.kt.kts", "vornik . . . `Foo.kt`/"},
        NamespaceCase{"suffix_case_counts", "", "Foo.KT", "vornik . . . `Foo.KT`/"},
        NamespaceCase{"folder_only_at_start", "", "/src/Foo.kt", "vornik . . . src/Foo/"},
        NamespaceCase{"nothing_left", "", "src/.kt", "vornik . . . "}),
    [](const auto& info) { return info.param.name; });

TEST(KotlinSymbols, TypesMembersAndTopLevelDeclarations) {
  const std::string source =
      "package com.acme\n"
      "@Ann internal class Shop(val id: Int) {\n"
      "  private var count: Int = 0\n"
      "  protected fun run(a: Int) {}\n"
      "  fun run(s: String) {}\n"
      "  constructor(s: String) : this(1) {}\n"
      "  companion object {\n"
      "    fun create() = Shop(1)\n"
      "  }\n"
      "  inner class Part\n"
      "  fun main() {}\n"
      "}\n"
      "enum class Color {\n"
      "  RED, GREEN;\n"
      "  fun next() = RED\n"
      "}\n"
      "enum class Bare\n"
      "sealed interface Shape\n"
      "fun interface Action {\n"
      "  fun act()\n"
      "}\n"
      "object Registry {\n"
      "  companion object Factory\n"
      "  public lateinit var items: List<Int>\n"
      "}\n"
      "typealias Name = String\n"
      "val x = 1\n"
      "const val K = 2\n"
      "var n = 0\n"
      "val (a, b) = pair\n"
      "fun main() {\n"
      "  fun local() {}\n"
      "  class Local\n"
      "}\n";
  EXPECT_EQ(symbol_id_rows(extract(source)),
            (Rows{"Class Shop Internal vornik . . . com/acme/Shop#",
                  "Static count Private vornik . . . com/acme/Shop#count.",
                  "Method run Protected vornik . . . com/acme/Shop#run().",
                  "Method constructor Public vornik . . . com/acme/Shop#constructor().",
                  "Class Companion Public vornik . . . com/acme/Shop#Companion#",
                  "Method create Public vornik . . . com/acme/Shop#Companion#create().",
                  "Class Part Public vornik . . . com/acme/Shop#Part#",
                  "Method main Public vornik . . . com/acme/Shop#main().",
                  "Enum Color Public vornik . . . com/acme/Color#",
                  "Const RED Public vornik . . . com/acme/Color#RED.",
                  "Const GREEN Public vornik . . . com/acme/Color#GREEN.",
                  "Method next Public vornik . . . com/acme/Color#next().",
                  "Class Bare Public vornik . . . com/acme/Bare#",
                  "Interface Shape Public vornik . . . com/acme/Shape#",
                  "Interface Action Public vornik . . . com/acme/Action#",
                  "Method act Public vornik . . . com/acme/Action#act().",
                  "Class Registry Public vornik . . . com/acme/Registry#",
                  "Class Factory Public vornik . . . com/acme/Registry#Factory#",
                  "Static items Public vornik . . . com/acme/Registry#items.",
                  "TypeAlias Name Public vornik . . . com/acme/Name#",
                  "Const x Public vornik . . . com/acme/x.",
                  "Const K Public vornik . . . com/acme/K.",
                  "Static n Public vornik . . . com/acme/n.",
                  "Function main Public vornik . . . com/acme/main(). Main",
                  "Module acme Public vornik . . . com/acme/"}));
}

TEST(KotlinSymbols, Signatures) {
  const std::string source =
      "fun f(a: Int,\n      b: Int): Int {\n  return a\n}\n"
      "fun g(a: Int,\n      b: Int) = a + b\n"
      "@Deprecated(\"x\")\nclass Old\n"
      "class Box<T>(val item: T) : Base() {\n}\n";
  Rows signatures;
  for (const graph::Symbol& symbol : extract(source, "S.kt").symbols) signatures.push_back(symbol.signature);
  EXPECT_EQ(signatures, (Rows{"fun f(a: Int, b: Int): Int", "fun g(a: Int,", "@Deprecated(\"x\")",
                              "class Box<T>(val item: T) : Base()", ""}));
}

TEST(KotlinSymbols, DefinitionBindingsLeaveOutTheModule) {
  const graph::FileFacts facts = extract("class A {\n  fun f() {}\n  fun f(x: Int) {}\n}\n", "A.kt");
  // Both overloads bind their name; the driver kept only the first symbol of their identifier.
  EXPECT_EQ(front_end_testing::binding_rows(facts, graph::BindingKind::Definition),
            (Rows{"Definition A@0 s0", "Definition f@12 s0", "Definition f@25 s0"}));
  EXPECT_EQ(facts.symbols.size(), 3u);
}

TEST(KotlinFrame, EmptyAndBrokenSources) {
  const graph::FileFacts empty = extract("", "src/Empty.kt");
  EXPECT_EQ(symbol_id_rows(empty), (Rows{"Module Empty Public vornik . . . Empty/"}));
  EXPECT_EQ(front_end_testing::scope_rows(empty), (Rows{"0 Module [0,0) -"}));
  EXPECT_TRUE(empty.references.empty());
  EXPECT_TRUE(empty.bindings.empty());
  EXPECT_EQ(empty.lang, "kotlin");

  for (std::string_view broken : {"class A { fun f(a: Int", "fun f() { val x = }", "}}}{{{ class",
                                   "package\nimport\nclass A : { }", "fun f(\xff\xfe: Int) {}"}) {
    SCOPED_TRACE(broken);
    EXPECT_FALSE(extract(broken, "B.kt").symbols.empty());
  }
}

// Error recovery can leave zero-width names at the very end; no prefix of a file may make facts
// that fail validation.
TEST(KotlinFrame, EveryPrefixOfAFileGivesValidFacts) {
  const std::string source =
      "package a.b\nimport kotlin.collections.List\n@Ann internal class A(val x: Int) : B(), C by d {\n"
      "  private var y: Map<String, Int>? = null\n  fun main(args: Array<String>): Int {\n"
      "    val z = Foo(); for (s in args) { this.run(s) }\n"
      "    items.map { p -> p * 2 }; total = x + 1\n    return 0\n  }\n"
      "  companion object { const val K = 1 }\n}\n";
  front_end_testing::expect_every_prefix_valid(Language::Kotlin, source, "A.kt");
}

}  // namespace
}  // namespace vornik::extract
