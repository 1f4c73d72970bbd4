// Pascal references through the driver: calls with qualifiers (checked against the query they
// stand for), inheritance, `uses` imports, type references by context, reads and writes.
#include <gtest/gtest.h>

#include "extract/grammars.hpp"
#include "extract/pascal/passes.hpp"
#include "extract/support.hpp"
#include "front_ends/call_queries.hpp"
#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using graph::RefRole;
using front_end_testing::names_of;
using front_end_testing::refs_of;
using front_end_testing::Rows;

graph::FileFacts extract(std::string_view source, std::string_view path = "A.pas") {
  return front_end_testing::extract(Language::Pascal, source, path);
}

// The walk must find exactly what the call query finds, in its order, qualifiers included.
TEST(PascalCalls, MatchTheQueryTheyStandFor) {
  const std::string source =
      "program P;\n"
      "begin\n"
      "  Outer(Inner(Deep()), Shape.Resize(First()), A.B.Chain(), Obj.Get().Next());\n"
      "  Run; Go(); List[0].Add(Item); TFoo.Create.Free; Self.Draw(Canvas);\n"
      "  X := Compute(Value) + Sys.Max(1, 2);\n"
      "end.\n";
  const graph::FileFacts facts = extract(source);
  front_end_testing::expect_calls_match_queries(facts, source, {tree_sitter_pascal(), Language::Pascal, "A.pas", pascal::kCallQuery});
  EXPECT_GE(front_end_testing::names_of(facts, RefRole::Call).size(), 8u);
}

TEST(PascalReferences, InheritanceAndImports) {
  const std::string source =
      "unit U;\ninterface\nuses SysUtils, System.Classes;\n"
      "type\n  TFoo = class(TBase, IBar) end;\n  IBaz = interface(IUnknown) end;\n  TGen = class(Base.Deep) end;\n"
      "implementation\nuses Later;\nend.\n";
  const graph::FileFacts facts = extract(source);
  EXPECT_EQ(names_of(facts, RefRole::IsImplementation), (Rows{"TBase", "IBar", "IUnknown"}));
  EXPECT_EQ(refs_of(facts, RefRole::Import),
            (Rows{"SysUtils@23 from=SysUtils", "System@33 from=System", "Classes@40 from=Classes",
                  "Later@" + std::to_string(source.find("Later")) + " from=Later"}));
  for (const graph::Reference& ref : facts.references) {
    if (ref.role == RefRole::Import) {
      EXPECT_EQ(ref.source_module, "vornik . . . U/");
    }
  }
  EXPECT_EQ(front_end_testing::binding_rows(facts, graph::BindingKind::Import).size(), 4u);
}

TEST(PascalReferences, TypesByContext) {
  const std::string source =
      "unit U;\ninterface\ntype\n  TRec = record Name: string; Items: TList; end;\n"
      "function Area(Width, Height: Double): Double;\n"
      "procedure Take(const S: Vendor.TStrings; var A: array of TThing);\n"
      "var V: TVar;\nimplementation\nend.\n";
  const Rows rows = front_end_testing::type_ref_rows(extract(source));
  // A heading's result type comes before its parameters' types. A dotted type name is a
  // typerefDot inside the typeref, not an identifier child of it, so it names nothing.
  EXPECT_EQ(rows, (Rows{"string Field", "TList Field", "Double ReturnType", "Double ParameterType",
                        "array of TThing ParameterType"}));
}

TEST(PascalReferences, ReadsAndWrites) {
  const std::string source =
      "program P;\n"
      "var Total: Integer;\n"
      "procedure Go(Value: Integer);\n"
      "begin\n"
      "  Total := Count + Compute(Value);\n"
      "  Shape.Resize(Factor);\n"
      "  Obj.Count := 10;\n"
      "  Items[Index] := Other;\n"
      "  Id := 1;\n"
      "end;\n"
      "begin\n"
      "end.\n";
  const graph::FileFacts facts = extract(source);
  EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"Count", "Value", "Shape", "Factor", "Obj", "Items", "Index",
                                                 "Other"}));
  EXPECT_EQ(names_of(facts, RefRole::Write), (Rows{"Total"}));
  EXPECT_EQ(refs_of(facts, RefRole::Call), (Rows{"Compute@86", "Resize@110 q=Shape"}));
}

// Delphi's inline variables declare a name among the statements: the declared name is neither
// read nor written there, its type gives no type reference, and later uses count as usual.
struct InlineVarCase {
  std::string name, statements;
  Rows references;
};
class PascalInlineVar : public testing::TestWithParam<InlineVarCase> {};

TEST_P(PascalInlineVar, DeclaresWithoutReadOrWrite) {
  const InlineVarCase& c = GetParam();
  const std::string source = "program P;\nprocedure Go;\nbegin\n" + c.statements + "\nend;\nbegin\nend.\n";
  const graph::FileFacts facts = extract(source);
  EXPECT_EQ(front_end_testing::roles_and_names(facts), c.references);
  EXPECT_TRUE(front_end_testing::binding_rows(facts, graph::BindingKind::Local).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PascalInlineVar,
    testing::Values(InlineVarCase{"value", "  var Count := 5;", {}},
                    InlineVarCase{"typed_value", "  var Name: string := Prefix;", {"Read Prefix"}},
                    InlineVarCase{"typed_without_value", "  var Limit: Integer;", {}},
                    InlineVarCase{"value_with_calls", "  var Total := Count + Compute(Value);",
                                  {"Call Compute", "Read Count", "Read Value"}},
                    InlineVarCase{"used_later", "  var Count := 0;\n  Count := Count + 1;", {"Read Count", "Write Count"}},
                    InlineVarCase{"for_loop", "  for var Idx := 0 to Limit do Writeln(Idx);",
                                  {"Call Writeln", "Read Limit", "Read Idx"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vornik::extract
