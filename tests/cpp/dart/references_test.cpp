// Dart references through the driver: calls (checked against the queries they stand for),
// inheritance, imports, type references by context, reads and writes.
#include <gtest/gtest.h>

#include "extract/dart/passes.hpp"
#include "extract/grammars.hpp"
#include "extract/support.hpp"
#include "extract/ts.hpp"
#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using graph::RefRole;
using front_end_testing::names_of;
using front_end_testing::refs_of;
using front_end_testing::Rows;

graph::FileFacts extract(std::string_view source, std::string_view path = "lib/a.dart") {
  return front_end_testing::extract(Language::Dart, source, path);
}

// The calls the call query and the self marker find, in their order.
std::vector<graph::Reference> queried_calls(std::string_view source, std::string_view path) {
  auto parsed = ts::parse_file(tree_sitter_dart(), source, path);
  EXPECT_TRUE(parsed);
  if (!parsed) return {};
  auto calls = collect_call_references(parsed->root(), parsed->language(), dart::kCallQuery, Language::Dart, source,
                                       path);
  EXPECT_TRUE(calls);
  if (!calls) return {};
  EXPECT_TRUE(mark_self_receiver_calls(parsed->root(), parsed->language(), dart::kSelfQuery, Language::Dart, source,
                                       *calls, std::nullopt));
  return std::move(*calls);
}

void expect_calls_match_the_queries(const graph::FileFacts& facts, std::string_view source, std::string_view path) {
  std::vector<graph::Reference> walked;
  for (const graph::Reference& ref : facts.references)
    if (ref.role == RefRole::Call) walked.push_back(ref);
  const std::vector<graph::Reference> queried = queried_calls(source, path);
  ASSERT_EQ(walked.size(), queried.size()) << path;
  for (std::size_t i = 0; i < walked.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(front_end_testing::describe(walked[i]), front_end_testing::describe(queried[i])) << path;
  }
}

TEST(DartCalls, PlainMemberAndThisCallsWithTheirQualifiers) {
  const std::string source =
      "void f() {\n"
      "  print(x); list.add(x); a.items.add(x); this.update(); obj?.maybe(); obj..cascade()..again();\n"
      "  super.parent(); gen<int>(1); make().then(); 'text'.trim(); go(); Foo.named(); (fn)();\n"
      "}\n";
  EXPECT_EQ(refs_of(extract(source), RefRole::Call),
            (Rows{"print@13", "add@28 q=list", "add@44 q=a.items", "update@57 self", "make@137", "then@144 q=make()",
                  "trim@159 q='text'", "named@177 q=Foo"}));
}

// The walk must find exactly what the call query and the self marker find, in their order.
TEST(DartCalls, MatchTheQueriesTheyStandFor) {
  const std::string source =
      "class A extends B {\n"
      "  void f() {\n"
      "    outer(inner(deep()), this.self(first()), recv.meth(arg.other()));\n"
      "    a.b.c.chain().next().last(Box(Inner()));\n"
      "    var r = () { this.inside(make()); };\n"
      "    obj /* note */ .commented(); this /* x */ .again(); x?.safe(() => it.use());\n"
      "    super.up(); obj..c1()..c2(); gen<int>(1); list[0].at(); (p).paren(); A.new(); a!.bang();\n"
      "    items.map((e) => e.id()).where(test).toList();\n"
      "  }\n"
      "}\n";
  expect_calls_match_the_queries(extract(source), source, "lib/a.dart");
}

// Chains of member calls make qualifiers that grow with their length: their total is capped,
// and a file past the cap answers with an error instead of exhausting memory.
TEST(DartCalls, QualifierTextHasAPerFileLimit) {
  std::string chain = "a";
  for (int i = 0; i < 20000; ++i) chain += ".call()";
  Result<graph::FileFacts> facts =
      extract_file_with_bindings(Language::Dart, "void f() { " + chain + "; }\n", "lib/a.dart", {});
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().text(), "malformed file facts for `lib/a.dart`: qualifiers would hold more than 134217728 bytes");
}

struct RefCase {
  std::string name, source;
  Rows expected;
};

class DartInheritance : public testing::TestWithParam<RefCase> {};
TEST_P(DartInheritance, EveryTypeNameOfTheClauses) {
  EXPECT_EQ(refs_of(extract(GetParam().source), RefRole::IsImplementation), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, DartInheritance,
    testing::Values(
        RefCase{"class", "class A extends Base implements I, J {}\n", {"Base@16", "I@32", "J@35"}},
        RefCase{"arguments_and_mixins", "class A extends B<C> with M implements I {}\n",
                {"B@16", "C@18", "M@26", "I@39"}},
        RefCase{"mixin_on_then_implements", "mixin M on A, B implements C {}\n", {"A@11", "B@14", "C@27"}},
        RefCase{"mixin_without_on", "mixin M implements C { void f(Base b) {} }\n", {"C@19"}},
        RefCase{"prefixed", "class A extends p.Base {}\n", {"p@16", "Base@18"}},
        RefCase{"none_for_extensions_enums_and_applications",
                "extension X on Base {}\nenum E implements I { a }\nclass Mix = Base with M;\n", {}}),
    [](const auto& info) { return info.param.name; });

class DartImports : public testing::TestWithParam<RefCase> {};
TEST_P(DartImports, ShownNamesElseThePrefix) {
  const graph::FileFacts facts = extract(GetParam().source, "lib/src/app.dart");
  EXPECT_EQ(refs_of(facts, RefRole::Import), GetParam().expected);
  for (const graph::Reference& ref : facts.references) {
    if (ref.role != RefRole::Import) continue;
    EXPECT_EQ(ref.source_module, "vornik . . . src/app/");
    EXPECT_FALSE(ref.qualifier);
  }
}
INSTANTIATE_TEST_SUITE_P(
    Cases, DartImports,
    testing::Values(
        RefCase{"show", "import 'package:app/util.dart' show join, split;\n",
                {"join@36 from=package:app/util.dart", "split@42 from=package:app/util.dart"}},
        RefCase{"prefix", "import 'dart:math' as math;\n", {"math@22 from=dart:math"}},
        RefCase{"double_quotes", "import \"dart:math\" as m;\n", {"m@22 from=dart:math"}},
        RefCase{"show_wins_over_prefix", "import 'a.dart' as a show x, yy;\n", {"x@26 from=a.dart", "yy@29 from=a.dart"}},
        RefCase{"hide_and_plain_give_nothing", "import 'a.dart' hide x;\nimport 'b.dart';\n", {}},
        RefCase{"hide_then_show", "import 'a.dart' hide x show y;\n", {"y@28 from=a.dart"}},
        RefCase{"raw_string_keeps_its_quotes", "import r'a.dart' as a;\n", {"a@20 from=r'a.dart'"}},
        RefCase{"exports_and_parts_give_nothing", "export 'a.dart' show x;\npart 'b.dart';\n", {}},
        RefCase{"deferred_prefix", "import 'a.dart' deferred as lazy;\n", {"lazy@28 from=a.dart"}}),
    [](const auto& info) { return info.param.name; });

TEST(DartImports, BindTheirPath) {
  const graph::FileFacts facts = extract("import 'dart:math' as math;\nvoid f() { math.max(1, 2); }\n");
  EXPECT_EQ(front_end_testing::binding_rows(facts, graph::BindingKind::Import), (Rows{"Import math@22 s0"}));
  EXPECT_EQ(facts.bindings.back().target, graph::BindingTarget::import("dart:math"));
  // Names inside import directives are not reads.
  EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"math"}));
}

class DartTypes : public testing::TestWithParam<RefCase> {};
TEST_P(DartTypes, ByContext) {
  const Rows rows = front_end_testing::type_ref_rows(extract(GetParam().source));
  EXPECT_EQ(rows, GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, DartTypes,
    testing::Values(
        RefCase{"field_arguments_skipped", "class A { List<int> items; String name; }\n", {"List Field"}},
        RefCase{"parameter", "void f(Widget child, int n) {}\n", {"Widget ParameterType"}},
        RefCase{"method_return", "class A { Future<void> load() async {} }\n", {"Future ReturnType"}},
        RefCase{"function_return_and_void", "Result run() => r;\nvoid stop() {}\n", {"Result ReturnType"}},
        RefCase{"top_level_variable", "final Config config = Config();\nvar loose = 1;\n", {"Config Field"}},
        RefCase{"prefixed_and_nullable", "class A { async.Future<int>? f; Duration? d; }\n",
                {"async Field", "Future Field", "Duration Field"}},
        RefCase{"function_and_record_types", "void f(void Function(int) cb, (int, Item) pair) {}\n",
                {"void Function(int) ParameterType", "(int, Item) ParameterType"}},
        RefCase{"closure_parameters_count", "void f() { run((Item item) {}); }\n", {"Item ParameterType"}},
        RefCase{"locals_getters_and_operators_give_none",
                "class A { Item get item => i; bool operator ==(Object o) => true; void f() { Item x = y; } }\n",
                {}}),
    [](const auto& info) { return info.param.name; });

class DartReadsAndWrites : public testing::TestWithParam<RefCase> {};
TEST_P(DartReadsAndWrites, InOrder) {
  Rows rows;
  for (const graph::Reference& ref : extract(GetParam().source).references)
    if (ref.role == RefRole::Read || ref.role == RefRole::Write)
      rows.push_back(std::string(graph::name_of(ref.role)) + " " + ref.name);
  EXPECT_EQ(rows, GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, DartReadsAndWrites,
    testing::Values(
        RefCase{"plain_assignment", "void f() { count = 0; }\n", {"Write count"}},
        RefCase{"compound_assignment", "void f() { total += step; }\n", {"Read step", "Write total"}},
        RefCase{"member_target_two_identifiers", "void f() { obj.field = 1; }\n",
                {"Read obj", "Read field"}},
        RefCase{"this_target", "void f() { this.count = 0; }\n", {"Write count"}},
        RefCase{"index_target", "void f() { items[0] = 1; }\n", {"Write items"}},
        RefCase{"nested_member_target", "void f() { user.address.city = name; }\n",
                {"Read user", "Read name", "Write city"}},
        RefCase{"chained_assignment", "void f() { first = second = value; }\n",
                {"Read value", "Write first", "Write second"}},
        RefCase{"short_names_dropped", "void f() { x = id; ok = x; }\n", {}},
        RefCase{"calls_are_not_reads", "void f() { foo(bar); obj.method(); }\n", {"Read bar", "Read obj"}},
        RefCase{"declared_names", "class Cls { int fld = 0; void mth(int prm) { int total = 0, more = 1; } }\n",
                {"Read prm", "Read total"}},
        RefCase{"cascade_and_null_aware_properties", "void f() { obj?.prop; obj..cprop = 1; obj?..nprop; }\n",
                {"Read obj", "Read obj", "Read cprop", "Read obj", "Read nprop"}}),
    [](const auto& info) { return info.param.name; });

TEST(DartReferences, PassesComeInTheirOrder) {
  const std::string source =
      "import 'a.dart' show helper;\n"
      "class Shop extends Base {\n"
      "  Item item;\n"
      "  void run() { total = helper(item); }\n"
      "}\n";
  EXPECT_EQ(front_end_testing::roles_and_names(extract(source)),
            (Rows{"Call helper", "IsImplementation Base", "Import helper", "TypeRef Item", "Read item",
                  "Write total"}));
}

}  // namespace
}  // namespace vornik::extract
