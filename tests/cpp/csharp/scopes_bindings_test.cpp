// C# scopes and local bindings through the driver.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using graph::BindingKind;
using front_end_testing::Rows;
using front_end_testing::scope_rows;

graph::FileFacts extract(std::string_view source) { return front_end_testing::extract(Language::CSharp, source, "A.cs"); }

/// Params and locals in list order, as "Kind name@intro s<scope> [:type]".
Rows local_rows(const graph::FileFacts& facts) {
  Rows rows;
  for (const graph::Binding& binding : facts.bindings) {
    if (binding.kind != BindingKind::Param && binding.kind != BindingKind::Local) continue;
    std::string row = std::string(graph::name_of(binding.kind)) + " " + binding.name + "@" +
                      std::to_string(binding.intro) + " s" + std::to_string(binding.scope);
    if (binding.type_name) row += " :" + *binding.type_name;
    rows.push_back(std::move(row));
  }
  return rows;
}

TEST(CSharpScopes, NamespacesTypesMethodsAndInnerBlocks) {
  const std::string source =
      "namespace Acme { class Repo { void Save(Order order) { if (ok) { } } } }\n"
      "class Shape { abstract double Area(); int P { get { { } return 0; } } Func<int> f = () => { return 1; }; }\n";
  EXPECT_EQ(scope_rows(extract(source)),
            (Rows{"0 Module [0,180) -", "1 Module [0,72) 0", "2 Type [17,70) 1", "3 Function [30,68) 2",
                  "4 Block [63,66) 3", "5 Type [73,179) 0", "6 Function [87,110) 5", "7 Block [123,140) 5",
                  "8 Block [125,128) 7", "9 Block [163,176) 5"}));
}

TEST(CSharpScopes, FileScopedNamespaceCoversItsOwnText) {
  const std::string source = "namespace Acme.Billing;\nclass Invoice { }\n";
  EXPECT_EQ(scope_rows(extract(source)), (Rows{"0 Module [0,42) -", "1 Module [0,23) 0", "2 Type [24,41) 0"}));
}

TEST(CSharpBindings, ParametersLocalsLoopsAndCatches) {
  const std::string source =
      "class A {\n"
      "  void Save(Order order, List<Item> items, int n, params int[] rest) {\n"
      "    var total = 0; var ix = 0; var made = new Order(); var map = new Dictionary<string, int>();\n"
      "    var implicitNew = new(); Acme.Order qualified = null; Order? last = null; int[] ids = null;\n"
      "    foreach (var item in items) { }\n"
      "    try { } catch (IOException ex) { } catch (Exception) { }\n"
      "    for (int idx = 0; idx < 1; idx++) { } using (var reader = Open()) { }\n"
      "    if (o is Order matched && Try(out var result)) { }\n"
      "    Action<int> act = (int param) => { var inLambda = 1; };\n"
      "  }\n"
      "  A(int value) { }\n"
      "}\n"
      "var topLevel = 1;\n";
  // Scopes: 2 Save, 3 to 9 the blocks of foreach, try, both catches, for, using and if, 10 the
  // lambda's block, 11 the constructor. Lambda parameters, `params` arrays, short names, for,
  // using and pattern variables, and statements outside any type bind nothing.
  const graph::FileFacts facts = extract(source);
  const auto at = [&](std::string_view needle) { return std::to_string(front_end_testing::offset_of(source, needle)); };
  EXPECT_EQ(local_rows(facts),
            (Rows{"Param order@" + at("order,") + " s2 :Order", "Param items@" + at("items,") + " s2 :List",
                  "Param n@" + at("n, params") + " s2 :int", "Local total@" + at("total") + " s2",
                  "Local made@" + at("made") + " s2 :Order", "Local map@" + at("map") + " s2 :Dictionary",
                  "Local implicitNew@" + at("implicitNew") + " s2", "Local qualified@" + at("qualified") + " s2 :Order",
                  "Local last@" + at("last") + " s2 :Order?", "Local ids@" + at("ids") + " s2 :int[]",
                  "Local item@" + at("item in") + " s2", "Param ex@" + at("ex)") + " s2",
                  "Local act@" + at("act") + " s2 :Action", "Local inLambda@" + at("inLambda") + " s10",
                  "Param value@" + at("value") + " s11 :int"}));
}

}  // namespace
}  // namespace vornik::extract
