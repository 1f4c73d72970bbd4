// Java references through the driver: calls with receivers (checked against the queries they
// stand for), inheritance, imports, JNI names, type references by context, reads and writes.
#include <gtest/gtest.h>

#include "extract/grammars.hpp"
#include "extract/java/passes.hpp"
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

// Runs the shared fixture for Java, with A.java as the default path.
graph::FileFacts extract(std::string_view source, std::string_view path = "A.java") {
  return front_end_testing::extract(Language::Java, source, path);
}

TEST(JavaCalls, CarryTheirReceiver) {
  const std::string source =
      "class A { void f() {\n"
      "  this.run(); list.add(1); new Foo(); new a.b.Foo(); new ArrayList<String>(); go();\n"
      "  super.base(); a.b.deep(); make().then(); run();\n"
      "} }\n";
  // Each offset is the start of the called name. "self" marks a this receiver and "q=" names a
  // plain identifier receiver. super and dotted receivers give neither mark.
  EXPECT_EQ(refs_of(extract(source), RefRole::Call),
            (Rows{"run@28 self", "add@40 q=list", "Foo@52", "base@113", "deep@125", "make@133", "then@140",
                  "run@148"}));
}

// The walk must find exactly what the call query and the two markers find, in their order.
TEST(JavaCalls, MatchTheQueriesTheyStandFor) {
  const std::string source =
      "class A { void f() {\n"
      "  outer(inner(deep()), this.self(first()), recv.meth(arg.other()));\n"
      "  a.b.c.chain().next().last(new Box(new Inner()));\n"
      "  Runnable r = () -> this.inside(make());\n"
      "  new Object() { void g() { this.anon(); ids.stream().map(x -> x.id()); } };\n"
      "} }\n";
  const graph::FileFacts facts = extract(source);
  // The source nests calls inside arguments, chains, a lambda body and an anonymous class body.
  // The calls from the walk are compared with matches of kCallQuery over the Java grammar, and
  // their marks with kSelfQuery and kReceiverQuery.
  front_end_testing::expect_calls_match_queries(
      facts, source,
      {tree_sitter_java(), Language::Java, "A.java", java::kCallQuery,
       {{CallMark::Kind::Self, java::kSelfQuery},
        {CallMark::Kind::Receiver, java::kReceiverQuery}}});
}

TEST(JavaInheritance, SuperclassThenInterfacesAnywhere) {
  const std::string source =
      "class A extends Base<String> implements a.b.Runnable, Closeable<T> {\n"
      "  void f() { class Local extends Parent {} }\n"
      "}\n"
      "interface I extends J, K<T> {}\n"
      "enum E implements Skipped {}\n"
      "record R() implements AlsoSkipped {}\n";
  // Qualifiers and type arguments are dropped, so a.b.Runnable gives Runnable and Base<String>
  // gives Base. A local class inside a method counts. The implements clauses of the enum and the
  // record give nothing.
  EXPECT_EQ(names_of(extract(source), RefRole::IsImplementation),
            (Rows{"Base", "Runnable", "Closeable", "Parent", "J", "K"}));
}

TEST(JavaImports, NameAndPath) {
  const std::string source =
      "package p;\nimport java.util.List;\nimport static a.b.C.m;\nimport java.util.*;\nimport static x.Y.*;\n"
      "import Single;\n";
  const graph::FileFacts facts = extract(source);
  // Wildcard imports give no row. Each offset is the imported name: "List" at 28, after the
  // 11-byte package line and "import java.util.". "from=" is everything before the last dot, and
  // is absent for an undotted name.
  EXPECT_EQ(refs_of(facts, RefRole::Import),
            (Rows{"List@28 from=java.util", "m@54 from=a.b.C", "Single@105"}));
  for (const graph::Reference& ref : facts.references) {
    if (ref.role == RefRole::Import) {
      // Every import carries the file's module identifier, which is built from package p.
      EXPECT_EQ(ref.source_module, "vornik . . . p/");
    }
  }
  EXPECT_EQ(front_end_testing::binding_rows(facts, graph::BindingKind::Import),
            (Rows{"Import List@28 s0", "Import m@54 s0", "Import Single@105 s0"}));
  // Import and package declarations give no reads.
  EXPECT_TRUE(refs_of(facts, RefRole::Read).empty());
}

struct JniCase {
  // The name becomes the test suffix, and the path takes part in the exported name.
  std::string name, source, path;
  Rows expected;
};
class JavaJni : public testing::TestWithParam<JniCase> {};

TEST_P(JavaJni, NativeMethodsCallTheirExports) {
  const JniCase& c = GetParam();
  Rows calls;
  for (const graph::Reference& ref : extract(c.source, c.path).references)
    if (ref.role == RefRole::Call && ref.name.starts_with("Java_")) calls.push_back(ref.name);
  EXPECT_EQ(calls, c.expected);
}

// With a package, its parts replace the path part: Java_com_acme_Native_run. Without one, the file
// stem Native comes before the class. Native methods in interfaces and records export, but not
// those in enums or nested classes. A plain method exports nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, JavaJni,
    testing::Values(
        JniCase{"package", "package com.acme;\nclass Native { native void run(); void plain() {} }\n", "x/Native.java",
                {"Java_com_acme_Native_run"}},
        JniCase{"path", "class Native { public static native int run(); }\n", "src/Native.java",
                {"Java_Native_Native_run"}},
        JniCase{"no_namespaces", "class Native { native void run(); }\n", "src/.java", {"Java_Native_run"}},
        JniCase{"kinds", "interface I { native void a(); }\nrecord R() { native void b(); }\n"
                         "enum E { X; native void skipped(); }\n@interface N { }\n"
                         "class O { class In { native void nested(); } }\n",
                "J.java", {"Java_J_I_a", "Java_J_R_b"}}),
    [](const auto& info) { return info.param.name; });

TEST(JavaTypes, ByContext) {
  const std::string source =
      "class A {\n"
      "  Map<String, List<Foo>> m;\n"
      "  List<? extends Number> n;\n"
      "  int plain; a.b.Qualified q; Item[] items;\n"
      "  Result get(Param p, Extra... more) { return null; }\n"
      "  void none(int x) {}\n"
      "}\n";
  // Field types give Field, type arguments and wildcard bounds give GenericArg, and method types
  // give ReturnType or ParameterType, varargs included. Primitives give no row. Item[] gives Item.
  EXPECT_EQ(refs_of(extract(source), RefRole::TypeRef),
            (Rows{"Map@12 ctx=Field", "String@16 ctx=GenericArg", "List@24 ctx=GenericArg", "Foo@29 ctx=GenericArg",
                  "List@40 ctx=Field", "Number@55 ctx=GenericArg", "Item@96 ctx=Field", "Result@112 ctx=ReturnType",
                  "Param@123 ctx=ParameterType", "Extra@132 ctx=ParameterType"}));
}

TEST(JavaReadsWrites, AssignedNamesAndMemberNames) {
  const std::string source =
      "class A { int count; void f(int offset) {\n"
      "  total = count + offset; this.count = 1; value += 2; list.add(item); ab = cd;\n"
      "} }\n";
  const graph::FileFacts facts = extract(source);
  // Right-hand sides, call receivers and arguments are reads. The member name add and the
  // this.count target are not.
  EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"count", "offset", "list", "item"}));
  // Both plain and compound assignment targets count as writes. value is not also a read.
  EXPECT_EQ(names_of(facts, RefRole::Write), (Rows{"total", "value"}));
}

}  // namespace
}  // namespace vornik::extract
