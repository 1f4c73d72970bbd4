// Dart scopes, reference scopes and parameter and local bindings, through the driver.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using graph::BindingKind;
using front_end_testing::offset_of;
using front_end_testing::binding_rows;
using front_end_testing::Rows;
using front_end_testing::scope_rows;

graph::FileFacts extract(std::string_view source) { return front_end_testing::extract(Language::Dart, source, "lib/a.dart"); }

// "Kind [start,end) parent" per scope, without the index.
Rows scope_kinds(const graph::FileFacts& facts) {
  Rows rows;
  for (const graph::Scope& scope : facts.scopes)
    rows.push_back(std::string(graph::name_of(scope.kind)) + " " + (scope.parent ? std::to_string(*scope.parent) : "-"));
  return rows;
}

struct ScopeCase {
  std::string name, source;
  Rows expected;  // "Kind parent"
};
class DartScopes : public testing::TestWithParam<ScopeCase> {};
TEST_P(DartScopes, NestAsTheTreeDoes) { EXPECT_EQ(scope_kinds(extract(GetParam().source)), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(
    Cases, DartScopes,
    testing::Values(
        ScopeCase{"class_method_block", "class A { void run() { } }\n", {"Module -", "Type 0", "Function 1", "Block 2"}},
        ScopeCase{"arrow_and_abstract_methods", "abstract class A { int f() => 1; void g(); }\n",
                  {"Module -", "Type 0", "Function 1"}},
        ScopeCase{"accessors_operators_constructors", "class A { A() {} int get x { } set x(int v) {} }\n",
                  {"Module -", "Type 0", "Function 1", "Block 2", "Function 1", "Block 4", "Function 1", "Block 6"}},
        ScopeCase{"mixin_extension_enum", "mixin M { void m() {} }\nextension X on int {}\nenum E { a; void f() {} }\n",
                  {"Module -", "Type 0", "Function 1", "Block 2", "Type 0", "Type 0", "Function 5", "Block 6"}},
        ScopeCase{"no_body_no_walk", "class Mix = Base with M;\n", {"Module -", "Type 0"}},
        ScopeCase{"closures_and_local_functions_only_blocks",
                  "void f() { var g = () { if (ok) { } }; void h() { } }\n",
                  {"Module -", "Function 0", "Block 1", "Block 2", "Block 3", "Block 2"}},
        ScopeCase{"arrow_body_closure", "int f() => run(() { });\n", {"Module -", "Function 0", "Block 1"}},
        ScopeCase{"top_level_getter_and_extension_type", "int get g { }\nextension type I(int v) { void m() {} }\n",
                  {"Module -", "Block 0", "Function 0", "Block 2"}}),
    [](const auto& info) { return info.param.name; });

TEST(DartScopes, SpansAndReferenceScopes) {
  const std::string source = "class A {\n  void run() { goes(); }\n}\nvoid top() => top2();\n";
  const graph::FileFacts facts = extract(source);
  EXPECT_EQ(scope_rows(facts), (Rows{"0 Module [0,59) -", "1 Type [0,36) 0", "2 Function [12,34) 1",
                                     "3 Block [23,34) 2", "4 Function [37,58) 0"}));
  Rows calls;
  for (const graph::Reference& ref : facts.references)
    if (ref.role == graph::RefRole::Call) calls.push_back(ref.name + " s" + std::to_string(*ref.scope));
  EXPECT_EQ(calls, (Rows{"goes s3", "top2 s4"}));
}

// Required positional parameters with a `name` field: a bare untyped parameter (x) and a
// function-typed one have none in this grammar. A generic function's type parameters do not hide
// its parameter list.
TEST(DartBindings, ParametersOfFunctionsAndMethods) {
  const std::string source =
      "int add(int a, int b) => a + b;\n"
      "class A {\n"
      "  void m(List<String> names, async.Future<int> f, int? n, x, void cb(int z), {int count = 0}) {}\n"
      "  T pick<T>(T first) => first;\n"
      "  A(int v) {}\n"
      "  int get size { return 0; }\n"
      "  set size(int v) {}\n"
      "}\n"
      "void opt([int count = 0]) { run((int p) {}); void local(int q) {} }\n";
  const graph::FileFacts facts = extract(source);
  EXPECT_EQ(binding_rows(facts, BindingKind::Param),
            (Rows{"Param a@8 s1 :int", "Param b@15 s1 :int", "Param names@51 s3 :List", "Param f@71 s3 :Future",
                  "Param n@92 s3 :int?", "Param first@151 s5 :T"}));
}

TEST(DartBindings, LocalVariables) {
  const std::string source =
      "void f() {\n"
      "  final items = <String>[];\n"
      "  String name = 'x', title = 'y';\n"
      "  int i = 0, ab = 1;\n"
      "  var g = () { var inner = 1; };\n"
      "}\n";
  const graph::FileFacts facts = extract(source);
  EXPECT_EQ(binding_rows(facts, BindingKind::Local),
            (Rows{"Local items@19 s2", "Local name@48 s2 :String", "Local title@60 s2 :String",
                  "Local inner@113 s3"}));
}

TEST(DartBindings, LocalsThenDefinitionsThenImports) {
  const std::string source = "import 'dart:math' as math;\nvoid f(int n) { var total = n; }\n";
  const graph::FileFacts facts = extract(source);
  Rows rows;
  for (const graph::Binding& binding : facts.bindings)
    rows.push_back(std::string(graph::name_of(binding.kind)) + " " + binding.name + "@" +
                   std::to_string(binding.intro) + " s" + std::to_string(binding.scope));
  EXPECT_EQ(rows, (Rows{"Param n@35 s1", "Local total@48 s2", "Definition f@28 s0", "Import math@22 s0"}));
  EXPECT_EQ(facts.bindings[1].intro, offset_of(source, "total"));
}

}  // namespace
}  // namespace vornik::extract
