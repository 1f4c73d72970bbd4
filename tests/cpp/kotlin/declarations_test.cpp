// Kotlin namespaces, symbols, kinds, visibility, signatures and entry points, through the driver.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::Rows;
using front_end_testing::symbol_id_rows;

// Runs the shared fixture for Kotlin. Identifiers below take com/acme/ from the package line
// rather than from this path.
graph::FileFacts extract(std::string_view source, std::string_view path = "src/main/kotlin/App.kt") {
  return front_end_testing::extract(Language::Kotlin, source, path);
}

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
  // Default visibility is Public. The unnamed companion becomes Companion, nested under Shop. Enum
  // entries, top-level val and const val are Const, while var is Static. Only the top-level main
  // is a Function with Main; the member main is a plain Method. The second run overload, the
  // primary constructor property, the destructured a and b, and the locals inside main give no
  // rows. Bare, declared without a body, comes out as Class.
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
  // f's two-line header is joined with single spaces and stops before the body. Only the first
  // line of g's expression-bodied header is kept. Old's signature is just its annotation line. Box
  // keeps its supertype call.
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

}  // namespace
}  // namespace vornik::extract
