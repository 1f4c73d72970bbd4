// Pascal scopes and parameter bindings through the driver: a unit or program gets a Module scope
// of its own, procedure bodies, blocks and types open scopes, and parameters bind outside the
// Module scope of the whole source only.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using graph::BindingKind;
using front_end_testing::offset_of;
using front_end_testing::binding_rows;
using front_end_testing::Rows;
using front_end_testing::scope_rows;

graph::FileFacts extract(std::string_view source) { return front_end_testing::extract(Language::Pascal, source, "A.pas"); }

std::string span(std::string_view source, std::string_view from, std::string_view to) {
  const std::uint64_t start = offset_of(source, from);
  return "[" + std::to_string(start) + "," + std::to_string(source.find(to, start) + to.size()) + ")";
}

TEST(PascalScopes, UnitsProceduresBlocksAndTypes) {
  const std::string source =
      "unit U;\n"
      "interface\n"
      "type TFoo = class procedure Run; end;\n"
      "implementation\n"
      "procedure Go;\n"
      "  procedure Inner; begin end;\n"
      "begin\n"
      "  if X then begin Run; end;\n"
      "end;\n"
      "end.\n";
  EXPECT_EQ(scope_rows(extract(source)),
            (Rows{"0 Module [0," + std::to_string(source.size()) + ") -",
                  "1 Module [0," + std::to_string(source.find("end.") + 4) + ") 0",
                  "2 Type " + span(source, "class", "end") + " 1",
                  // The body opens no Block of its own; the nested procedure is not walked.
                  "3 Function " + span(source, "procedure Go", "end;\nend;") + " 1",
                  "4 Block " + span(source, "begin Run", "end;") + " 3"}));
}

TEST(PascalBindings, ParametersOutsideTheWholeSourceScope) {
  const std::string source =
      "unit U;\n"
      "interface\n"
      "type TFoo = class function Area(Width, Height: Double): Double; end;\n"
      "procedure Take(X, Id, Value: Integer);\n"
      "implementation\n"
      "procedure Go(Force: Boolean);\n"
      "  procedure Inner(Depth: Integer); begin end;\n"
      "var Local: Integer;\n"
      "begin\n"
      "end;\n"
      "end.\n"
      "procedure Outside(Stray: Integer);\n";
  const graph::FileFacts facts = extract(source);
  // Names under 3 bytes bind nothing; a heading outside every unit, program, procedure, block
  // and type lies only in scope 0 and binds nothing either.
  EXPECT_EQ(binding_rows(facts, BindingKind::Param),
            (Rows{"Param Width@" + std::to_string(offset_of(source, "Width")) + " s2",
                  "Param Height@" + std::to_string(offset_of(source, "Height")) + " s2",
                  "Param Value@" + std::to_string(offset_of(source, "Value")) + " s1",
                  // A procedure's heading lies inside its own Function scope.
                  "Param Force@" + std::to_string(offset_of(source, "Force")) + " s3",
                  "Param Depth@" + std::to_string(offset_of(source, "Depth")) + " s3"}));
  EXPECT_TRUE(binding_rows(facts, BindingKind::Local).empty());
}

}  // namespace
}  // namespace vornik::extract
