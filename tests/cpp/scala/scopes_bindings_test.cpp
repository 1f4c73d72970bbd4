// Scala scopes and local bindings through the driver: types, functions and blocks, parameters
// bound at the parameter, values bound only below the top level, type names of values.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using graph::BindingKind;
using front_end_testing::binding_rows;
using front_end_testing::Rows;
using front_end_testing::scope_rows;

// Every test in this file goes through this wrapper, which reads the source as Scala. The default
// path is A.scala.
graph::FileFacts extract(std::string_view source, std::string_view path = "A.scala") {
  return front_end_testing::extract(Language::Scala, source, path);
}

TEST(ScalaScopesAndBindings, ObjectFunctionAndValues) {
  const std::string source =
      "object O { val limit = 10; def f(x: Int, label: String) = { val tmp = x } }\n";
  const graph::FileFacts facts = extract(source);
  // Each row gives the scope index, its kind, a half-open byte range and the parent index. The
  // Module spans all 76 bytes, including the final newline. The Type scope ends at 75, before that
  // newline. The Function starts at def (byte 27). Its body braces open no separate Block.
  EXPECT_EQ(scope_rows(facts), (Rows{"0 Module [0,76) -", "1 Type [0,75) 0", "2 Function [27,73) 1"}));
  // Each binding names its scope with s and the index: limit lies in the object's Type scope s1,
  // and tmp in the Function scope s2.
  EXPECT_EQ(binding_rows(facts, BindingKind::Local), (Rows{"Local limit@15 s1", "Local tmp@64 s2"}));
  EXPECT_EQ(binding_rows(facts, BindingKind::Param), (Rows{"Param x@33 s2 :Int", "Param label@41 s2 :String"}));
  // Parameters of a function come before the values of its body.
  ASSERT_GE(facts.bindings.size(), 4u);
  // Index 0 holds limit, so x at 1, label at 2 and tmp at 3 show that the parameters are recorded
  // before the values of the body.
  EXPECT_EQ(facts.bindings[1].name, "x");
  EXPECT_EQ(facts.bindings[3].name, "tmp");
}

TEST(ScalaScopes, WhatOpensOne) {
  const std::string source =
      "def g = if (c) { a } else { b }\n"
      "class C(x: Int = { 1 })\n"
      "trait T { def h(): Unit }\n"
      "val k = xs.map { y => { y } }\n"
      "enum E { case A; def m = { 2 } }\n";
  // The if branches each open a Block under the Function. The default-argument braces of class C
  // open none, and the abstract def h opens no Function. The lambda braces give a Block with a
  // nested Block. In the enum, def m gets a Function but no extra Block for its { 2 } body.
  EXPECT_EQ(scope_rows(extract(source)),
            (Rows{"0 Module [0,145) -", "1 Function [0,31) 0", "2 Block [15,20) 1", "3 Block [26,31) 1",
                  "4 Type [32,55) 0", "5 Type [56,81) 0", "6 Block [97,111) 0", "7 Block [104,109) 6",
                  "8 Type [112,144) 0", "9 Function [129,142) 8"}));
}

TEST(ScalaBindings, TopLevelShortAndPatternValuesBindNothing) {
  const graph::FileFacts facts = extract(
      "val answer = 42\n"
      "def f(ab: Int) = { val cd = 1; val (left, right) = p; for (item <- xs) yield item; xs.map(z => z) }\n",
      "w.sc");
  // The top-level answer, the two-letter cd, the tuple pattern, the for generator and the lambda
  // parameter z bind nothing. The parameter ab still binds, even though its name is just as short.
  EXPECT_TRUE(binding_rows(facts, BindingKind::Local).empty());
  EXPECT_EQ(binding_rows(facts, BindingKind::Param), (Rows{"Param ab@22 s1 :Int"}));
}

struct TypeNameCase {
  std::string name, declaration;
  std::optional<std::string> expected;
};
class ScalaValueTypeNames : public testing::TestWithParam<TypeNameCase> {};

TEST_P(ScalaValueTypeNames, FromTheDeclaredTypeElseNew) {
  const TypeNameCase& c = GetParam();
  // The declaration is wrapped in a function body because values bind only below the top level.
  const graph::FileFacts facts = extract("def f() = {\n  " + c.declaration + "\n}\n");
  ASSERT_EQ(binding_rows(facts, BindingKind::Local).size(), 1u);
  // A declared type wins over the type in new. A tuple type, a compound new and a literal leave no
  // type name.
  EXPECT_EQ(facts.bindings.front().type_name, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScalaValueTypeNames,
    testing::Values(TypeNameCase{"constructed", "val point = new Point(1, 2)", "Point"},
                    TypeNameCase{"dotted_generic", "val list = new java.util.ArrayList[String]()", "ArrayList"},
                    TypeNameCase{"anonymous_class", "val run = new Runnable { def run() = () }", "Runnable"},
                    TypeNameCase{"declared", "var seq: Seq[Int] = xs", "Seq"},
                    TypeNameCase{"declared_wins", "val seq: Seq[Int] = new Vector()", "Seq"},
                    TypeNameCase{"literal", "val num = 42", std::nullopt},
                    TypeNameCase{"tuple_declared", "val tup: (Int, Int) = p", std::nullopt},
                    TypeNameCase{"compound_new", "val mix = new A with B", std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(ScalaBindings, ClassParametersBindNothing) {
  const graph::FileFacts facts = extract("class C(x: Int)\n");
  // The class's only scope is its Type scope, and its constructor parameter x yields neither a
  // Param nor a Local binding.
  EXPECT_EQ(scope_rows(facts), (Rows{"0 Module [0,16) -", "1 Type [0,15) 0"}));
  EXPECT_EQ(binding_rows(facts, BindingKind::Param), Rows{});
  EXPECT_EQ(binding_rows(facts, BindingKind::Local), Rows{});
}

}  // namespace
}  // namespace vornik::extract
