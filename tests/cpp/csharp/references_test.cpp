// C# references through the driver: calls (checked against the queries they stand for),
// inheritance, imports, type references by context, reads and writes.
#include <gtest/gtest.h>

#include "extract/csharp/passes.hpp"
#include "extract/grammars.hpp"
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

// Builds facts for C# through the shared front-end fixture. The path only names the file here,
// since these tests read references rather than ids.
graph::FileFacts extract(std::string_view source, std::string_view path = "A.cs") {
  return front_end_testing::extract(Language::CSharp, source, path);
}

// Wraps statements in method F of class A, so the calls and reads sit inside a method body.
std::string in_method(std::string_view body) { return "class A { void F() { " + std::string(body) + " } }\n"; }

struct CallCase {
  std::string name, body;
  // "q=" carries the receiver text before the call; "self" marks a receiver of this.
  Rows expected;  // "name q=<qualifier>" / "name self"
};
class CSharpCalls : public testing::TestWithParam<CallCase> {};

// Keeps only Call references, in emitted order, formatted to match CallCase::expected.
TEST_P(CSharpCalls, CarryTheirReceiver) {
  const CallCase& c = GetParam();
  Rows calls;
  for (const graph::Reference& ref : extract(in_method(c.body)).references) {
    if (ref.role != RefRole::Call) continue;
    calls.push_back(ref.name + (ref.qualifier ? " q=" + *ref.qualifier : "") + (ref.self_receiver ? " self" : ""));
  }
  EXPECT_EQ(calls, c.expected);
}

// Generic arguments are dropped from names. For Make().Next() the qualifier is the receiver call's
// own text, "Make()". Qualified and generic object creations give their last plain name, and a
// target-typed new() gives none. In base_and_short only Run yields a call.
INSTANTIATE_TEST_SUITE_P(
    Cases, CSharpCalls,
    testing::Values(CallCase{"self", "this.Reset(); this.Gen<int>();", {"Reset self", "Gen self"}},
                    CallCase{"receiver", "other.Reset(); a.b.Save(); Make().Next();",
                             {"Reset q=other", "Save q=a.b", "Make", "Next q=Make()"}},
                    CallCase{"base_and_short", "base.Reset(); On(); Run();", {"Run"}},
                    CallCase{"generic", "Save<T>(x); repo.Load<Order>();", {"Save", "Load q=repo"}},
                    CallCase{"new", "new Order(); new Acme.Order(); new List<int>(); new Acme.List<int>(); new();",
                             {"Order", "Order", "List"}}),
    [](const auto& info) { return info.param.name; });

// The walk must find exactly what the call and self queries find, in their order.
TEST(CSharpCalls, MatchTheQueriesTheyStandFor) {
  const std::string source =
      "class A { void F() {\n"
      "  Outer(Inner(Deep()), this.Self(First()), recv.Meth(arg.Other<int>()));\n"
      "  a.b.c.Chain().Next().Last(new Box(new Acme.Inner<int>()));\n"
      "  Func<int> f = () => this.Inside(Make<T>());\n"
      "  items.Where(x => x.Ok()).Select(y => new Item { Id = y.Id() });\n"
      "  base.Up(); (GetAction())(); obj?.Maybe(); list[0].Index();\n"
      "} }\n";
  const graph::FileFacts facts = extract(source);
  // Fails unless the calls found by walking the tree equal, in count, position and order, what
  // kCallQuery finds, with the self flags equal to kSelfQuery's matches. The source mixes lambdas,
  // chains, null-conditional, indexer and invoked-parenthesis calls.
  front_end_testing::expect_calls_match_queries(
      facts, source,
      {tree_sitter_c_sharp(), Language::CSharp, "A.cs", csharp::kCallQuery,
       {{CallMark::Kind::Self, csharp::kSelfQuery}}});
}

TEST(CSharpInheritance, EveryBaseListEntry) {
  const std::string source =
      "class Repo : Base, Acme.IStore<Order>, IDisposable { }\n"
      "enum Flags : byte { }\nrecord R(int X) : Parent(X);\n"
      "class Outer { struct S : IComparable<S> { } }\n";
  // Every class, record or struct base-list entry becomes an IsImplementation reference by its
  // bare name, generic or qualified (IStore, IComparable). The enum's underlying type byte and the
  // record's Parent(X) add none.
  EXPECT_EQ(names_of(extract(source), RefRole::IsImplementation),
            (Rows{"Base", "IStore", "IDisposable", "IComparable"}));
}

TEST(CSharpImports, NameFromPathAndAliases) {
  const std::string source =
      "using System;\nusing static System.Math;\nglobal using System.Collections.Generic;\n"
      "using Json = Acme.Serialization.Json;\nnamespace N { using Acme.Serialization; }\n";
  const graph::FileFacts facts = extract(source);
  // Offsets point at the last segment of each using. "from" holds the segments before it, and the
  // alias using Json yields no row. Static and global usings count like plain ones.
  EXPECT_EQ(refs_of(facts, RefRole::Import),
            (Rows{"System@6", "Math@34 from=System", "Generic@72 from=System.Collections",
                  "Serialization@144 from=Acme"}));
  for (const graph::Reference& ref : facts.references) {
    if (ref.role == RefRole::Import) {
      // Every import, including those above namespace N, carries N's module as its source.
      EXPECT_EQ(ref.source_module, "vornik . . . N/");
    }
  }
  // The three file-level imports bind in scope 0; the one inside namespace N binds in scope 1.
  EXPECT_EQ(front_end_testing::binding_rows(facts, graph::BindingKind::Import),
            (Rows{"Import System@6 s0", "Import Math@34 s0", "Import Generic@72 s0", "Import Serialization@144 s1"}));
}

TEST(CSharpTypes, ByContext) {
  const std::string source =
      "class A {\n"
      "  Order[] cache; Order? last; int plain; Acme.Store store;\n"
      "  public List<Order> Items { get; }\n"
      "  public Order Find(int id, (int count, Item item) pair) => null;\n"
      "  void Save(Dictionary<string, Order> map) { Func<Order, int> f = (Order o) => 1; var local = new Local(); }\n"
      "}\n";
  // Only type names outside the predefined ones are listed, so int and var give no row. Array and
  // nullable types give their element name, and qualified types give their last segment. A tuple
  // parameter's element names are listed as ParameterType alongside its types. Order@238 is the
  // typed lambda parameter, while the Func<> local and new Local() give none.
  EXPECT_EQ(refs_of(extract(source), RefRole::TypeRef),
            (Rows{"Order@12 ctx=Field", "Order@27 ctx=Field", "Store@51 ctx=Field", "List@78 ctx=Field",
                  "Order@114 ctx=ReturnType", "count@138 ctx=ParameterType", "Item@145 ctx=ParameterType",
                  "item@150 ctx=ParameterType", "Dictionary@183 ctx=ParameterType",
                  "Order@238 ctx=ParameterType"}));
}

TEST(CSharpReadsWrites, AssignedNamesAndMemberNames) {
  const std::string source = in_method(
      "count = price + qt; total += 1; this.count = 1; user.Name = name; counter++; "
      "repo.Save(order); var made = 0; Order typed = null;");
  const graph::FileFacts facts = extract(source);
  // A member access or a member assignment contributes only its leftmost name (user). counter++
  // counts as a read, not a write.
  EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"price", "user", "name", "counter", "repo", "order"}));
  // Only plain assignments to a bare name write. The this.count and user.Name targets, and the
  // initialized declarations made and typed, give no Write.
  EXPECT_EQ(names_of(facts, RefRole::Write), (Rows{"count", "total"}));
}

}  // namespace
}  // namespace vornik::extract
