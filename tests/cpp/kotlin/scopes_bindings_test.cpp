// Kotlin scopes and local bindings through the driver: which nodes open scopes and what is
// walked inside them, parameters, lambda parameters, loop variables and locals with type names.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using graph::BindingKind;
using front_end_testing::binding_rows;
using front_end_testing::Rows;
using front_end_testing::scope_rows;

// Fixes the language to Kotlin with a default path of "A.kt".
graph::FileFacts extract(std::string_view source, std::string_view path = "A.kt") {
  return front_end_testing::extract(Language::Kotlin, source, path);
}

TEST(KotlinScopes, FunctionsBlocksLambdasAndTypes) {
  const std::string source =
      "fun f(a: Int) { val b = 1; if (ok) { val d = 2 } }\n"
      "fun g() = items.map { x -> x * 2 }\n"
      "class A(val p: Int = run { 1 }) : B({ 2 }) {\n"
      "  val q = 1\n"
      "  fun m() {}\n"
      "  constructor(s: String) : this({ 3 }) { for (i in xs) {} }\n"
      "  init { val w = 4 }\n"
      "  val e = object : R { fun h() {} }\n"
      "}\n";
  // Rows read "index Kind [start,end) parent". An if body, a for body and an init body each open a
  // Block, and an expression body's lambda opens a Function under its function. Lambdas inside
  // constructor parameters, supertype calls and `this(...)` delegation open none. The object
  // expression opens no Type, so `fun h` sits directly under the class, scope 5. The Module ends
  // at 275, the length of the source, and the class ends before its final newline.
  EXPECT_EQ(scope_rows(extract(source)),
            (Rows{"0 Module [0,275) -", "1 Function [0,50) 0", "2 Block [35,48) 1", "3 Function [51,85) 0",
                  "4 Function [71,85) 3", "5 Type [86,274) 0", "6 Function [145,155) 5", "7 Function [158,215) 5",
                  "8 Block [211,213) 7", "9 Block [223,236) 5", "10 Function [260,270) 5"}));
}

TEST(KotlinBindings, ParametersLocalsAndLoops) {
  const std::string source =
      "fun f(a: Int) { val b = 1; if (ok) { val d = 2 } }\n"
      "fun g() = items.map { x -> x * 2 }\n"
      "class A {\n"
      "  val p = 1\n"
      "  constructor(c: pkg.Name<T>) { for (item in items) {} }\n"
      "}\n"
      "for (top in items) {}\n"
      "val f = { y: Int -> y }\n"
      "val h = fun(z: Zed) {}\n";
  const graph::FileFacts facts = extract(source);
  // Rows read "Param name@offset s<scope> :type". The type name keeps only the last simple name
  // without arguments, so `pkg.Name<T>` gives Name, and untyped lambda parameters have none.
  // Parameters of lambdas and anonymous functions bind in their own Function scopes, 9 and 10.
  EXPECT_EQ(binding_rows(facts, BindingKind::Param),
            (Rows{"Param a@6 s1 :Int", "Param x@73 s4", "Param c@122 s6 :Name", "Param y@199 s9",
                  "Param z@225 s10 :Zed"}));
  EXPECT_EQ(binding_rows(facts, BindingKind::Local),
            (Rows{"Local b@20 s1", "Local d@41 s2", "Local item@145 s6"}));
  // Locals come first, then definitions, then imports.
  ASSERT_FALSE(facts.bindings.empty());
  // Parameters appear at the front, in the first group of the ordering.
  EXPECT_EQ(facts.bindings.front().kind, BindingKind::Param);
  EXPECT_EQ(facts.bindings.back().kind, BindingKind::Definition);
}

struct TypeNameCase {
  std::string name, declaration;
  std::optional<std::string> expected;
};
class KotlinLocalTypeNames : public testing::TestWithParam<TypeNameCase> {};

TEST_P(KotlinLocalTypeNames, FromTheDeclaredTypeElseTheCall) {
  const TypeNameCase& c = GetParam();
  // `f` has no parameters, so the declaration's local is the only binding before any definitions.
  const graph::FileFacts facts = extract("fun f() {\n  " + c.declaration + "\n}\n");
  ASSERT_EQ(binding_rows(facts, BindingKind::Local).size(), 1u);
  // front() is that local only because the single-local check above held and locals come first.
  EXPECT_EQ(facts.bindings.front().type_name, c.expected);
}

// A declared type wins and is cut to its last simple name. Without one, a plain call's callee is
// taken even when it is no constructor, as `listOf` is. A member call, a nullable declared type or
// a literal gives no name.
INSTANTIATE_TEST_SUITE_P(
    Cases, KotlinLocalTypeNames,
    testing::Values(TypeNameCase{"declared_generic", "val x: Foo<Bar> = make()", "Foo"},
                    TypeNameCase{"dotted", "val x: a.b.Foo = make()", "Foo"},
                    TypeNameCase{"constructor", "val y = Foo()", "Foo"},
                    TypeNameCase{"any_call", "val z = listOf(1)", "listOf"},
                    TypeNameCase{"member_call", "val w = a.b()", std::nullopt},
                    TypeNameCase{"nullable_declared", "val q: Foo? = null", std::nullopt},
                    TypeNameCase{"literal", "val n = 42", std::nullopt},
                    TypeNameCase{"no_initializer", "var n: Int", "Int"}),
    [](const auto& info) { return info.param.name; });

TEST(KotlinBindings, ParameterTypeNamesAndShortNames) {
  const graph::FileFacts facts = extract("fun h(p: Map<K, V>?, q: pkg.Name<T>, r: (Int) -> Unit, x: Int) {}\n");
  // The nullable generic `p` and the function type `r` get no type name, while `q` keeps only
  // Name.
  EXPECT_EQ(binding_rows(facts, BindingKind::Param),
            (Rows{"Param p@6 s1", "Param q@21 s1 :Name", "Param r@37 s1", "Param x@55 s1 :Int"}));
}

}  // namespace
}  // namespace vornik::extract
