// Java scopes and local bindings through the driver.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using graph::BindingKind;
using front_end_testing::offset_of;
using front_end_testing::binding_rows;
using front_end_testing::Rows;
using front_end_testing::scope_rows;

graph::FileFacts extract(std::string_view source) { return front_end_testing::extract(Language::Java, source, "A.java"); }

TEST(JavaScopes, TypesMethodsLambdasAndInnerBlocks) {
  const std::string source =
      "class A {\n"                                          // Type
      "  @Ann(x -> 1) void f(int p) { if (p > 0) { } }\n"    // Function, Block (annotations are not walked)
      "  abstract void g();\n"                               // Function
      "  Runnable r = () -> go();\n"                         // Function (expression body)
      "  Runnable s = () -> { { } };\n"                      // Function, then one Block
      "  A() { }\n"                                          // Function
      "  Object o = new Object() { void h() { } };\n"        // Function only: no Type for the anonymous body
      "  { }\n"                                              // Block: an initializer
      "}\n"
      "interface I { void i(); }\n";
  const graph::FileFacts facts = extract(source);
  EXPECT_EQ(scope_rows(facts), (Rows{"0 Module [0,224) -", "1 Type [0,197) 0", "2 Function [12,57) 1",
                                     "3 Block [52,55) 2", "4 Function [60,78) 1", "5 Function [94,104) 1",
                                     "6 Function [121,134) 1", "7 Block [129,132) 6", "8 Function [138,145) 1",
                                     "9 Function [174,186) 1", "10 Block [192,195) 1", "11 Type [198,223) 0",
                                     "12 Function [212,221) 11"}));
}

TEST(JavaBindings, ParametersLocalsAndTheirTypes) {
  const std::string source =
      "class A {\n"
      "  void f(java.util.Map<K, V> map, int n, String... rest) {\n"
      "    var list = new ArrayList<String>();\n"
      "    var call = make();\n"
      "    java.util.List<String> typed = null;\n"
      "    int boxed = new Foo(), other = 2;\n"
      "    Item[] items = new Item[1];\n"
      "    for (String each : items) { }\n"
      "    try { } catch (IOException | E failure) { }\n"
      "    Fn one = x -> x; Fn two = (a, b) -> a; Fn three = (int q, Foo w) -> q;\n"
      "  }\n"
      "  int field = 1;\n"
      "}\n";
  const graph::FileFacts facts = extract(source);
  const auto row = [&](std::string_view kind, std::string_view name, std::string_view needle, std::uint64_t scope,
                       std::string_view type = "") {
    std::string text = std::string(kind) + " " + std::string(name) + "@" + std::to_string(offset_of(source, needle)) + " s" +
                       std::to_string(scope);
    if (!type.empty()) text += " :" + std::string(type);
    return text;
  };
  // Pre-order: the method's parameters, then its locals, a lambda's parameters after the local it initialises.
  // Scopes: 2 the method, 3 to 5 the loop, try and catch blocks, 6 to 8 the lambdas.
  Rows expected{row("Param", "map", "map,", 2, "Map"),
                row("Param", "n", "n, String", 2, "int"),
                row("Param", "rest", "rest", 2),
                row("Local", "list", "list =", 2, "ArrayList"),
                row("Local", "call", "call =", 2),
                row("Local", "typed", "typed", 2, "List"),
                row("Local", "boxed", "boxed", 2, "Foo"),
                row("Local", "other", "other", 2),
                row("Local", "items", "items =", 2),
                row("Local", "each", "each", 2),
                row("Param", "failure", "failure", 2),
                row("Local", "one", "one", 2, "Fn"),
                row("Param", "x", "x ->", 6),
                row("Local", "two", "two", 2, "Fn"),
                row("Param", "a", "a, b", 7),
                row("Param", "b", "b)", 7),
                row("Local", "three", "three", 2, "Fn"),
                row("Param", "q", "q,", 8, "int"),
                row("Param", "w", "w)", 8, "Foo")};
  // Params and locals interleave in the walk; compare them in list order.
  Rows actual;
  for (const graph::Binding& binding : facts.bindings) {
    if (binding.kind != BindingKind::Param && binding.kind != BindingKind::Local) continue;
    std::string text = std::string(graph::name_of(binding.kind)) + " " + binding.name + "@" +
                       std::to_string(binding.intro) + " s" + std::to_string(binding.scope);
    if (binding.type_name) text += " :" + *binding.type_name;
    actual.push_back(std::move(text));
  }
  EXPECT_EQ(actual, expected);
}

TEST(JavaBindings, NoLocalsOutsideAnyScope) {
  // A stray statement at the top level (error recovery) binds nothing in the Module scope.
  const graph::FileFacts facts = extract("int total = 1;\nfor (String s : xs) {}\n");
  EXPECT_TRUE(binding_rows(facts, BindingKind::Local).empty());
}

}  // namespace
}  // namespace vornik::extract
