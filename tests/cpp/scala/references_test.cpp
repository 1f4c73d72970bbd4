// Scala references through the driver: calls with receivers (checked against the queries they
// stand for), inheritance, imports, type references by context, reads and writes.
#include <gtest/gtest.h>

#include "extract/grammars.hpp"
#include "extract/scala/passes.hpp"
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

// Every test in this file runs through this wrapper, so each source is read as Scala under the
// path A.scala unless a test passes another.
graph::FileFacts extract(std::string_view source, std::string_view path = "A.scala") {
  return front_end_testing::extract(Language::Scala, source, path);
}

TEST(ScalaCalls, CarryTheirReceiver) {
  const std::string source =
      "object O {\n"
      "  logger.info(msg); run(x); go(x); new Parser(src); a.b.compute()\n"
      "  this.reset(); xs.map[Int](f); this.gen[Int](); make().then(); fold[Int](z)\n"
      "}\n";
  // Each row is name@offset, where the offset is the byte position of the called name in the
  // source. For example, "object O {\n" is 11 bytes, so line two starts at 11; run sits at column
  // 20 of that line, giving run@31. The expected rows contain no go(x) and no new Parser(src). The
  // receiver this gives the self marker on reset(), but q=this on gen[Int](), which carries type
  // arguments.
  EXPECT_EQ(refs_of(extract(source), RefRole::Call),
            (Rows{"info@20 q=logger", "run@31", "compute@67 q=a.b", "reset@84 self", "map@96 q=xs", "gen@114 q=this",
                  "make@126", "then@133 q=make()", "fold@141"}));
}

// The walk must find exactly what the call query and the self marker find, in their order.
TEST(ScalaCalls, MatchTheQueriesTheyStandFor) {
  // The source mixes several cases: nested arguments, chains, type arguments, curried calls,
  // lambdas, anonymous classes, a parenthesized this and an assignment to this.field. The
  // comparison therefore covers each way a call can sit.
  const std::string source =
      "class A {\n"
      "  def f() = {\n"
      "    outer(inner(deep()), this.self(first()), recv.meth(arg.other()))\n"
      "    a.b.c.chain().next().last(Box(Inner()))\n"
      "    xs.map[Int](f).filter[Int](this.keep[Int](y)).fold[Int](z)(this.op)\n"
      "    val r = () => this.inside(make())\n"
      "    new Runnable { def run() = { this.anon(); ids.map(x => x.id()) } }\n"
      "    that.other(1); (this).paren(2); this.field = value()\n"
      "  }\n"
      "}\n";
  const graph::FileFacts facts = extract(source);
  // Besides the call query, one Self mark is checked: the call rows marked self must be those that
  // kSelfQuery finds, with kSelfReceiver naming the receiver capture.
  front_end_testing::expect_calls_match_queries(
      facts, source,
      {tree_sitter_scala(), Language::Scala, "A.scala", scala::kCallQuery,
       {{CallMark::Kind::Self, scala::kSelfQuery, scala::kSelfReceiver}}});
}

TEST(ScalaInheritance, EveryNamedTypeOfAnExtendsClause) {
  const std::string source =
      "class Impl extends Base(1) with Trait[Int] with scala.collection.Seq[Int]\n"
      "object O extends a.b.Runner { val x = new Object { }; enum E { case One extends E } }\n"
      "trait T extends (Int => Int)\n";
  // Only the final name of each parent is recorded, so scala.collection.Seq gives Seq@48 and
  // a.b.Runner gives Runner@91. Constructor and type arguments are dropped. The anonymous new
  // Object { } and the function type (Int => Int) give nothing, while the enum case extending E
  // gives E@154.
  EXPECT_EQ(refs_of(extract(source), RefRole::IsImplementation),
            (Rows{"Base@19", "Trait@32", "Seq@48", "Runner@91", "E@154"}));
}

TEST(ScalaImports, NameAndPath) {
  const std::string source =
      "package p\n"
      "import scala.collection.mutable.ListBuffer\n"
      "import x\n"
      "import a.b.{C, D => E, _, given}\n"
      "import a.b._\n"
      "import a.b.*\n"
      "import a.b.C as H\n";
  const graph::FileFacts facts = extract(source);
  // ListBuffer@42 follows "package p\n" (10 bytes), "import " (7 bytes) and
  // "scala.collection.mutable." (25 bytes). A single-segment import such as x has no from= part.
  // From the brace selector only C is recorded: the rename D => E, the wildcard _ and given give
  // nothing. The a.b._, a.b.* and C as H lines give nothing at all.
  EXPECT_EQ(refs_of(facts, RefRole::Import),
            (Rows{"ListBuffer@42 from=scala.collection.mutable", "x@60", "C@74 from=a.b"}));
  for (const graph::Reference& ref : facts.references) {
    if (ref.role == RefRole::Import) {
      // Every import reference carries the module of the package p, not the path of the file.
      EXPECT_EQ(ref.source_module, "vornik . . . p/");
    }
  }
  EXPECT_EQ(front_end_testing::binding_rows(facts, graph::BindingKind::Import),
            (Rows{"Import ListBuffer@42 s0", "Import x@60 s0", "Import C@74 s0"}));
  // Import identifiers are never reads.
  EXPECT_TRUE(refs_of(facts, RefRole::Read).empty());
}

struct TypeCase {
  std::string name, source;
  Rows expected;
};
class ScalaTypes : public testing::TestWithParam<TypeCase> {};

TEST_P(ScalaTypes, ByContext) {
  const TypeCase& c = GetParam();
  // Each row is a type's final name followed by its context. In the first case the expectation
  // lists List ReturnType before Map ParameterType, against source order.
  const Rows rows = front_end_testing::type_ref_rows(extract(c.source));
  EXPECT_EQ(rows, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScalaTypes,
    testing::Values(
        TypeCase{"function", "def f(m: Map[String, Int]): List[Int] = m.values.toList\n",
                 {"List ReturnType", "Map ParameterType"}},
        TypeCase{"tuples_and_functions_name_nothing", "val t: (Int, Int) = p\nval g: Int => Int = h\n", {}},
        TypeCase{"dotted_and_compound",
                 "class C(val a: java.util.Date, b: A with B)\nvar v: Seq[Int] = xs\n",
                 {"Date ParameterType", "A ParameterType", "B ParameterType", "Seq Field"}},
        TypeCase{"declarations_name_nothing", "trait T { def f(x: Int): Int; val v: Int; var w: Long }\n",
                 {"Int ParameterType"}}),
    [](const auto& info) { return info.param.name; });

// count = count + 1 yields both a Write and a Read of count. this.count = 0 reads this and writes
// nothing. obj.field reads only obj. The call name foo and the declared name total are not reads,
// but the lambda parameter item and its use both are.
TEST(ScalaReadsWrites, AssignedNamesDeclaredNamesAndMemberNames) {
  const std::string source =
      "object O {\n"
      "  def calc(price: Int) = {\n"
      "    val total = price * count\n"
      "    obj.field; foo(bar)\n"
      "    count = count + 1\n"
      "    this.count = 0\n"
      "    xs.map { item => item.size }\n"
      "  }\n"
      "}\n";
  const graph::FileFacts facts = extract(source);
  EXPECT_EQ(names_of(facts, RefRole::Read),
            (Rows{"price", "count", "obj", "bar", "count", "this", "item", "item"}));
  // count@96 is the byte offset of the count on the fifth line. The earlier lines take 11, 27, 30
  // and 24 bytes, so the fifth line starts at 92, and its four spaces put count at 96.
  EXPECT_EQ(refs_of(facts, RefRole::Write), (Rows{"count@96"}));
}

}  // namespace
}  // namespace vornik::extract
