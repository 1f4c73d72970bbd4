// Kotlin references through the driver: calls with receivers (checked against the queries they
// stand for), inheritance, imports, type references by context, reads and writes.
#include <gtest/gtest.h>

#include "extract/grammars.hpp"
#include "extract/kotlin/passes.hpp"
#include "extract/support.hpp"
#include "front_ends/call_queries.hpp"
#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::CallMark;
using graph::RefRole;
using front_end_testing::names_of;
using front_end_testing::refs_of;
using front_end_testing::Rows;

// Fixes the language to Kotlin; the default path "A.kt" gives the "A" module seen in symbol
// identifiers elsewhere.
graph::FileFacts extract(std::string_view source, std::string_view path = "A.kt") {
  return front_end_testing::extract(Language::Kotlin, source, path);
}

TEST(KotlinCalls, CarryTheirReceiver) {
  const std::string source =
      "fun f() {\n"
      "  this.reset(); super.reset(); go(); list.add(x); a.b.c.deep(); Foo()\n"
      "  make().then(); opt?.maybe(); run { inner() }; this@Outer.upper()\n"
      "}\n";
  // Offsets are byte positions of the callee name: "fun f() {\n" is 10 bytes and "  this." 7, so
  // the first reset is at 17. `this` and `this@Outer` give "self", `super` gives a plain
  // qualifier, a call receiver keeps its text as in "q=make()", and calls with no receiver, such
  // as `Foo()` and `run`, carry neither.
  EXPECT_EQ(refs_of(extract(source), RefRole::Call),
            (Rows{"reset@17 self", "reset@32 q=super", "add@52 q=list", "deep@66 q=a.b.c", "Foo@74", "make@82",
                  "then@89 q=make()", "maybe@102 q=opt", "run@111", "inner@117", "upper@139 self"}));
}

// The walk must find exactly what the call query and the self marker find, in their order.
TEST(KotlinCalls, MatchTheQueriesTheyStandFor) {
  // Covers comments between a receiver and its dot, nested arguments, lambdas, a safe call with a
  // trailing lambda and an anonymous object.
  const std::string source =
      "class A {\n"
      "  fun f() {\n"
      "    outer(inner(deep()), this.self(first()), recv.meth(arg.other()))\n"
      "    a.b.c.chain().next().last(Box(Inner()))\n"
      "    val r = { this.inside(make()) }\n"
      "    obj /* note */ .commented(); this /* x */ .again(); x?.safe { it.use() }\n"
      "    object : Runnable { override fun run() { this.anon(); ids.map { x -> x.id() } } }\n"
      "  }\n"
      "}\n";
  const graph::FileFacts facts = extract(source);
  // Compares the driver's Call references with the matches of kCallQuery, taking kSelfQuery
  // matches as the Self marker.
  front_end_testing::expect_calls_match_queries(
      facts, source,
      {tree_sitter_kotlin(), Language::Kotlin, "A.kt", kotlin::kCallQuery,
       {{CallMark::Kind::Self, kotlin::kSelfQuery}}});
}

// An annotation on a supertype sits inside its user_type here, so it stays in the name.
TEST(KotlinInheritance, FirstUserTypeOfEachSpecifier) {
  const std::string source =
      "class A : Base(), Comparable<A>, Repo by impl, pkg.Deep<T> {\n"
      "  companion object : Factory<A>\n"
      "  class Nested : @Ann Marked\n"
      "}\n"
      "object O : Runnable\n"
      "val x = object : Skipped {}\n"
      "interface I : J\n";
  // The name is the first user_type of a specifier while the offset is where that user_type
  // starts: "class A : Base(), Comparable<A>, Repo by impl, " is 47 bytes, so `pkg.Deep<T>`
  // appears as Deep@47. The object expression's `Skipped` has no row.
  EXPECT_EQ(refs_of(extract(source), RefRole::IsImplementation),
            (Rows{"Base@10", "Comparable@18", "Repo@33", "Deep@47", "@Ann Marked@110", "Runnable@135", "J@186"}));
}

TEST(KotlinImports, NameAndPath) {
  const std::string source =
      "package com.acme\n"
      "import kotlin.collections.List\n"
      "import a.b.*\n"
      "import Foo\n"
      "import a.b.C as D\n";
  const graph::FileFacts facts = extract(source);
  // Offsets are where the dotted path starts, and "from" holds every part but the last. The star
  // import has no row, and the aliased import records C, not D.
  EXPECT_EQ(refs_of(facts, RefRole::Import), (Rows{"List@24 from=kotlin.collections", "Foo@68", "C@79 from=a.b"}));
  for (const graph::Reference& ref : facts.references) {
    if (ref.role == RefRole::Import) {
      // The source module comes from the package header, not from the file path.
      EXPECT_EQ(ref.source_module, "vornik . . . com/acme/");
    }
  }
  // Each import row also gives an Import binding in the module scope, s0.
  EXPECT_EQ(front_end_testing::binding_rows(facts, graph::BindingKind::Import),
            (Rows{"Import List@24 s0", "Import Foo@68 s0", "Import C@79 s0"}));
  // Package headers and imports give no reads.
  EXPECT_TRUE(refs_of(facts, RefRole::Read).empty());
}

struct TypeCase {
  std::string name, source;
  Rows expected;
};
class KotlinTypes : public testing::TestWithParam<TypeCase> {};

// Each row is a type's name and the context it was found in.
TEST_P(KotlinTypes, ByContext) {
  const TypeCase& c = GetParam();
  const Rows rows = front_end_testing::type_ref_rows(extract(c.source));
  EXPECT_EQ(rows, c.expected);
}

// Dotted types give one row per part, and `?` adds nothing. Generic arguments take GenericArg
// while a function type's parts keep their parameter's context. Extension receivers,
// type-parameter bounds, casts, `is` checks, call type arguments and an anonymous function's
// return type give no rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, KotlinTypes,
    testing::Values(
        TypeCase{"function", "fun f(m: Map<String, List<Int>>): Result<Unit> = r\n",
                 {"Map ParameterType", "String GenericArg", "List GenericArg", "Int GenericArg", "Result ReturnType",
                  "Unit GenericArg"}},
        TypeCase{"receiver_skipped", "fun String.size2(): Int = 1\n", {"Int ReturnType"}},
        TypeCase{"dotted_and_nullable", "val x: kotlin.Int = 1\nvar y: Foo? = null\n",
                 {"kotlin Field", "Int Field", "Foo Field"}},
        TypeCase{"function_type_keeps_context", "fun h(r: (Int) -> Unit) {}\n",
                 {"Int ParameterType", "Unit ParameterType"}},
        TypeCase{"constructor_and_locals",
                 "class C(val a: Alpha, b: Beta = make { p: Gamma -> p }) {\n"
                 "  fun g() { for (i: Index in xs) {}; val (u: U1, v) = p; ys.map { q: Q -> q } }\n"
                 "}\n",
                 {"Alpha ParameterType", "Beta ParameterType", "Index Field", "U1 Field", "Q Field"}},
        TypeCase{"not_recorded",
                 "fun <T : Bound> f(x: Any) { val y = x as Cast; if (x is Test) {}; call<Arg>() }\n"
                 "@Ann fun g() = fun(): Anon {}\n",
                 {"Any ParameterType"}}),
    [](const auto& info) { return info.param.name; });

TEST(KotlinReadsWrites, AssignedNamesDeclaredNamesAndMemberNames) {
  const std::string source =
      "enum class Color { RED }\n"
      "fun calc(price: Int, obj: Box) {\n"
      "  val user = repo.find(key)\n"
      "  total = total + price\n"
      "  obj.total = price\n"
      "  ab = cd\n"
      "}\n";
  const graph::FileFacts facts = extract(source);
  // Declared names such as `user` and `calc` are not reads. `obj.total` reads only `obj`, and the
  // enum entry RED appears as a read.
  EXPECT_EQ(names_of(facts, RefRole::Read),
            (Rows{"RED", "repo", "key", "total", "price", "obj", "price"}));
  // "enum class Color { RED }\n" (25), the `fun calc` line (33) and the `val user` line (28) end
  // at 86, so `total` is at 88. The member assignment gives no write, and the expected lists hold
  // nothing for `ab = cd`.
  EXPECT_EQ(refs_of(facts, RefRole::Write), (Rows{"total@88"}));
}

}  // namespace
}  // namespace vornik::extract
