// Pascal namespaces, symbols, kinds, visibility and signatures, through the driver.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::Rows;
using front_end_testing::symbol_id_rows;

// Pins the Pascal front end. The first test's ids read Shapes/ from the unit header even though
// the default path is Unit1.pas.
graph::FileFacts extract(std::string_view source, std::string_view path = "Unit1.pas") {
  return front_end_testing::extract(Language::Pascal, source, path);
}

TEST(PascalSymbols, InterfaceTypesAndProcedureBodies) {
  const std::string source =
      "unit Shapes;\n"
      "interface\n"
      "uses SysUtils;\n"
      "type\n"
      "  TColor = (Red, Green);\n"
      "  TPoint = record X, Y: Integer; end;\n"
      "  TAlias = Integer;\n"
      "  TNotify = procedure(Sender: TObject);\n"
      "  TArr = array of Byte;\n"
      "  IBar = interface\n"
      "    procedure Baz(A: Integer);\n"
      "  end;\n"
      "  TFoo = class(TBase, IBar)\n"
      "    FCount: Integer;\n"
      "    procedure Run;\n"
      "  private\n"
      "    FName: string;\n"
      "  strict private\n"
      "    procedure Hidden;\n"
      "  protected\n"
      "    function Area(Width, Height: Double): Double;\n"
      "  published\n"
      "    procedure Shown;\n"
      "    procedure IBar.Baz = DoBaz;\n"
      "  end;\n"
      "var Global: Integer;\n"
      "procedure Refresh(Force: Boolean);\n"
      "implementation\n"
      "procedure Refresh(Force: Boolean);\n"
      "  procedure Nested; begin end;\n"
      "begin\n"
      "end;\n"
      "procedure TFoo.Run;\n"
      "begin\n"
      "end;\n"
      "procedure Refresh(Force: Integer); overload;\n"
      "begin\n"
      "end;\n"
      "initialization\n"
      "  Refresh(True);\n"
      "end.\n";
  // Enum members become Const, and the alias, procedural and array types become Class. The field
  // list "X, Y" yields only X. Members before any section are Public, strict private counts as
  // Private and published as Public. The resolution clause IBar.Baz = DoBaz, the var, the uses
  // list, the nested procedure and the body of TFoo.Run give no row. Refresh's declaration,
  // definition and overload together give one row.
  EXPECT_EQ(symbol_id_rows(extract(source)),
            (Rows{"Enum TColor Public vornik . . . Shapes/TColor#",
                  "Const Red Public vornik . . . Shapes/TColor#Red.",
                  "Const Green Public vornik . . . Shapes/TColor#Green.",
                  "Struct TPoint Public vornik . . . Shapes/TPoint#",
                  "Static X Public vornik . . . Shapes/TPoint#X.",
                  "Class TAlias Public vornik . . . Shapes/TAlias#",
                  "Class TNotify Public vornik . . . Shapes/TNotify#",
                  "Class TArr Public vornik . . . Shapes/TArr#",
                  "Interface IBar Public vornik . . . Shapes/IBar#",
                  "Method Baz Public vornik . . . Shapes/IBar#Baz().",
                  "Class TFoo Public vornik . . . Shapes/TFoo#",
                  "Static FCount Public vornik . . . Shapes/TFoo#FCount.",
                  "Method Run Public vornik . . . Shapes/TFoo#Run().",
                  "Static FName Private vornik . . . Shapes/TFoo#FName.",
                  "Method Hidden Private vornik . . . Shapes/TFoo#Hidden().",
                  "Method Area Protected vornik . . . Shapes/TFoo#Area().",
                  "Method Shown Public vornik . . . Shapes/TFoo#Shown().",
                  "Function Refresh Public vornik . . . Shapes/Refresh().",
                  "Module Shapes Public vornik . . . Shapes/"}));
}

TEST(PascalSymbols, ProgramsKeepOnlyTheirProcedureBodies) {
  const std::string source =
      "program Tool;\ntype TThing = class end;\nprocedure Go(A: Integer);\nbegin\nend;\n"
      "function Twice(N: Integer): Integer;\nbegin\n  Result := N * 2;\nend;\nbegin\n  Go(1);\nend.\n";
  // The class type gives no symbol here, and the ids use the program name Tool under the .dpr
  // path.
  EXPECT_EQ(symbol_id_rows(extract(source, "tool.dpr")),
            (Rows{"Function Go Public vornik . . . Tool/Go().", "Function Twice Public vornik . . . Tool/Twice().",
                  "Module Tool Public vornik . . . Tool/"}));
  Rows signatures;
  for (const graph::Symbol& symbol : extract(source, "tool.dpr").symbols) signatures.push_back(symbol.signature);
  // A signature is the heading without its closing semicolon, and the Module's signature is empty.
  EXPECT_EQ(signatures, (Rows{"procedure Go(A: Integer)", "function Twice(N: Integer): Integer", ""}));
}

TEST(PascalSymbols, LibrariesGiveOnlyTheModule) {
  // The procedure P, even with a body, and its exports clause give no symbol; only the module
  // does.
  EXPECT_EQ(symbol_id_rows(extract("library Lib;\nprocedure P; begin end;\nexports P;\nbegin\nend.\n", "Lib.dpk")),
            (Rows{"Module Lib Public vornik . . . Lib/"}));
}

}  // namespace
}  // namespace vornik::extract
