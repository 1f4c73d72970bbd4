// Lua and Luau namespaces and top-level symbols with their kinds, identifiers and signatures,
// through the driver.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::Rows;

/// "Kind name <display string> |signature|" per symbol.
Rows symbol_rows(const graph::FileFacts& facts) {
  Rows rows;
  for (const graph::Symbol& symbol : facts.symbols)
    rows.push_back(std::string(graph::name_of(symbol.kind)) + " " + symbol.name + " " + symbol.id.to_scip_string() +
                   " |" + symbol.signature + "|");
  return rows;
}

TEST(LuaDeclarations, TopLevelFunctionsTablesAndTargets) {
  const std::string source =
      "local M = { new = function() end, version = 2, [1] = true, [\"k\"] = 0, 5 }\n"
      "local a, b, c = 1, function() end\n"
      "function M.new(opts) end\n"
      "function Obj:draw() end\n"
      "function a.b.c() end\n"
      "local function render(x, y) end\n"
      "t.x, d = 1, {}\n"
      "local e\n"
      "if ok then inner = 1 end\n";
  // `function M.new` repeats the identifier of the field new: the driver keeps the first. Only
  // names are targets, so d takes the first value.
  EXPECT_EQ(symbol_rows(front_end_testing::extract(Language::Lua, source, "m.lua")),
            (Rows{"Module M vornik . . . m/M# |M|",
                  "Method new vornik . . . m/M#new(). |new|",
                  "Static version vornik . . . m/M#version. |version|",
                  "Static 1 vornik . . . m/M#1. |[1]|",
                  "Static \"k\" vornik . . . m/M#`\"k\"`. |[\"k\"]|",
                  "Static a vornik . . . m/a. |a, b, c|",
                  "Function b vornik . . . m/b(). |a, b, c|",
                  "Static c vornik . . . m/c. |a, b, c|",
                  "Method draw vornik . . . m/Obj#draw(). |function Obj:draw|",
                  "Method c vornik . . . m/`a.b`#c(). |function a.b.c|",
                  "Function render vornik . . . m/render(). |local function render|",
                  "Static d vornik . . . m/d. |t.x, d|",
                  "Module m vornik . . . m/ ||"}));
}

TEST(LuaDeclarations, SymbolSpansStartAfterLocal) {
  const std::string source = "local M = {}\n";
  const graph::FileFacts facts = front_end_testing::extract(Language::Lua, source, "m.lua");
  ASSERT_EQ(facts.symbols.size(), 2u);
  EXPECT_EQ(facts.symbols[0].span.start, 6u);
  EXPECT_EQ(facts.symbols[0].span.end, source.size() - 1);
  EXPECT_EQ(facts.symbols[0].visibility, graph::Visibility::Unknown);
  // Definition bindings for every symbol but the Module symbol.
  EXPECT_EQ(front_end_testing::binding_rows(facts, graph::BindingKind::Definition), (Rows{"Definition M@6 s0"}));
}

TEST(LuauDeclarations, TypeAliasesAndAnnotatedTargets) {
  const std::string source =
      "export type Point = { x: number }\n"
      "type Box<T> = { value: T }\n"
      "local x: Foo, yy: Bar.Baz = 1, function() end\n"
      "function M.new(opts: Opts): M end\n";
  EXPECT_EQ(symbol_rows(front_end_testing::extract(Language::Luau, source, "src/geo.luau")),
            (Rows{"TypeAlias Point vornik . . . geo/Point# |export type Point|",
                  "TypeAlias Box vornik . . . geo/Box# |type Box<T>|",
                  "Static x vornik . . . geo/x. |x: Foo, yy: Bar.Baz|",
                  "Function yy vornik . . . geo/yy(). |x: Foo, yy: Bar.Baz|",
                  "Method new vornik . . . geo/M#new(). |function M.new|",
                  "Module geo vornik . . . geo/ ||"}));
}

// Symbols copy their table's name and their statement's signature: a huge name or target list
// repeated over many members ends with an error instead of exhausting memory.
TEST(LuaDeclarations, RepeatedSymbolTextHasALimit) {
  std::string fields;
  for (int i = 0; i < 20'000; ++i) fields += "f" + std::to_string(i) + " = 1, ";
  const std::string wide_table = "local " + std::string(20'000, 'T') + " = { " + fields + "}\n";
  std::string targets;
  for (int i = 0; i < 20'000; ++i) targets += "v" + std::to_string(i) + ", ";
  const std::string wide_statement = targets + "last = 1\n";
  for (const std::string& source : {wide_table, wide_statement}) {
    Result<graph::FileFacts> facts = extract_file_with_bindings(Language::Lua, source, "m.lua", {});
    ASSERT_FALSE(facts);
    EXPECT_EQ(facts.error().text(),
              "malformed file facts for `m.lua`: symbols would hold more than 268435456 bytes of text");
  }
}

}  // namespace
}  // namespace vornik::extract
