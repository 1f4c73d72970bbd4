/*
 * Checks the scope tree and the bindings the ECMAScript extractor records. scope_rows and
 * binding_rows flatten each scope and binding into one comparable string, with "-" for a missing
 * parent or type. Scopes are listed in pre-order, with parent indices into that same list.
 * Bindings come grouped: parameters and locals in source order, then definitions, then imports.
 */
#include <gtest/gtest.h>

#include "ecma_fixture.hpp"

namespace vornik::extract {
namespace {

using ecma_testing::offset_of;
using ecma_testing::extract;
using graph::BindingKind;
using graph::ScopeKind;
using Rows = std::vector<std::string>;

// "Kind parent [start,end)" of each scope.
Rows scope_rows(const graph::FileFacts& facts) {
  Rows rows;
  for (const graph::Scope& scope : facts.scopes) {
    rows.push_back(std::string(graph::name_of(scope.kind)) + " " +
                   (scope.parent ? std::to_string(*scope.parent) : std::string("-")) + " [" +
                   std::to_string(scope.span.start) + "," + std::to_string(scope.span.end) + ")");
  }
  return rows;
}

// "Kind name scope type" of each binding.
Rows binding_rows(const graph::FileFacts& facts) {
  Rows rows;
  for (const graph::Binding& binding : facts.bindings) {
    rows.push_back(std::string(graph::name_of(binding.kind)) + " " + binding.name + " " +
                   std::to_string(binding.scope) + " " + binding.type_name.value_or("-"));
  }
  return rows;
}

TEST(EcmaScopes, FunctionsAndBlocksNestInPreOrder) {
  const std::string source =
      "function f(a: Foo, b, cb = () => 1) {\n"   // the default's arrow makes no scope
      "  if (a) { let inner = 1; }\n"
      "  return (x) => { { } };\n"
      "}\n"
      "class K { m() {} static { } n = () => 2; }\n"
      "for (;;) { }\n"
      "const obj = { key: 1 };\n";
  graph::FileFacts facts = extract("s.ts", source);
  // The span of `length` bytes from where `needle` starts.
  const auto span = [&](std::string_view needle, std::size_t length) {
    const std::uint64_t start = offset_of(source, needle);
    return "[" + std::to_string(start) + "," + std::to_string(start + length) + ")";
  };
  const std::size_t function_length = source.find("\nclass") - source.find("function f");
  // Class K and the object literal open no scope, so m, the static block and n hang off the module
  // at 0. The for loop adds only its body block. A function's scope runs from its keyword or
  // parameter list to its closing brace, and its own body braces open no extra block. The if block
  // "{ let inner = 1; }" is 18 bytes.
  EXPECT_EQ(scope_rows(facts), (Rows{"Module - [0," + std::to_string(source.size()) + ")",
                                     "Function 0 " + span("function f", function_length),
                                     "Block 1 " + span("{ let inner", 18), "Function 1 " + span("(x) =>", 14),
                                     "Block 3 " + span("{ } }", 3), "Function 0 " + span("m() {}", 6),
                                     "Block 0 " + span("{ } n", 3), "Function 0 " + span("() => 2", 7),
                                     "Block 0 " + span("{ }\nconst", 3)}));
}

TEST(EcmaBindings, ParametersLocalsDefinitionsThenImports) {
  const std::string source =
      "import dep from './dep';\n"
      "function f(a: ns.Foo<T>, b, { c }, ...rest) {\n"
      "  let cache: Cache<string> = make();\n"
      "  const map = new Map<string, X>();\n"
      "  const client = new ns.Client();\n"
      "  const [d] = list;\n"
      "  const g = x => x;\n"
      "}\n"
      "const lib = require('lib');\n"
      "const one = 1;\n";
  graph::FileFacts facts = extract("b.ts", source);
  // type_name keeps the last name without type arguments. It comes from the annotation (ns.Foo<T>
  // gives Foo, and cache takes Cache rather than anything from its initialiser make()) or from a
  // new expression. Destructured parameters, the rest parameter and the array pattern bind
  // nothing, and the arrow's parameter x lives in its own scope 2. Each top-level declaration also
  // gets a Definition: lib has a Local, a Definition and an Import, while dep has only an Import.
  EXPECT_EQ(binding_rows(facts), (Rows{"Param a 1 Foo", "Param b 1 -", "Local cache 1 Cache", "Local map 1 Map",
                                       "Local client 1 Client", "Local g 1 -", "Param x 2 -", "Local lib 0 -",
                                       "Local one 0 -", "Definition f 0 -", "Definition lib 0 -",
                                       "Definition one 0 -", "Import dep 0 -", "Import lib 0 -"}));
  const graph::Binding& a = facts.bindings[0];
  // intro is the byte where the parameter's name starts.
  EXPECT_EQ(a.intro, offset_of(source, "a: ns"));
  EXPECT_EQ(a.target, graph::BindingTarget::local());
  // Parameters target local(), and a require import targets its specifier.
  EXPECT_EQ(facts.bindings.back().target, graph::BindingTarget::import("lib"));
}

// Bodiless signatures open no scope and bind no parameter.
TEST(EcmaBindings, SignaturesBindNothing) {
  graph::FileFacts facts = extract("sig.ts",
                                   "function over(a: string): void;\n"
                                   "abstract class A { abstract m(p: number): void; }\n"
                                   "interface I { m(q: number): void; }\n");
  // Only the module scope exists, since no signature opened one.
  EXPECT_EQ(facts.scopes.size(), 1u);
  // Only Definition bindings may appear, so none of the parameters a, p or q is bound.
  for (const graph::Binding& binding : facts.bindings) EXPECT_EQ(binding.kind, BindingKind::Definition);
}

TEST(EcmaBindings, ReferencesAndBindingsFindTheirInnermostScope) {
  const std::string source = "function outer(p) {\n  { let deep = p; use(deep); }\n}\nuse(top);\n";
  graph::FileFacts facts = extract("i.ts", source);
  for (const graph::Reference& ref : facts.references) {
    ASSERT_TRUE(ref.scope) << ref.name;
    // Scope 0 is the module, 1 is outer and 2 is the inner block. Every reference before the
    // function's closing brace lies in that block, and use(top) lies outside the function.
    const std::uint64_t expected = ref.occ.byte > offset_of(source, "}\nuse(top)") ? 0 : 2;
    EXPECT_EQ(*ref.scope, expected) << ref.name;
  }
  // Index 0 is the parameter p in scope 1, so deep comes second, bound in the block.
  EXPECT_EQ(binding_rows(facts)[1], "Local deep 2 -");
}

}  // namespace
}  // namespace vornik::extract
