// Lua and Luau scopes, reference scopes and bindings through the driver.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using graph::BindingKind;
using front_end_testing::offset_of;
using front_end_testing::binding_rows;
using front_end_testing::Rows;
using front_end_testing::scope_rows;

// Each row is scope id, kind, half-open byte span and parent id, with "-" for the root. A
// function's scope starts at its statement and covers its body, so the body adds no Block of its
// own. The do block, the while body and each if branch body each open a Block that covers only the
// statements inside.
TEST(LuaScopes, FunctionsOverTheirBodyBlocksOpenTheirOwn) {
  const std::string source =
      "function M.add(self, item)\n"
      "  do local t = 1 end\n"
      "end\n"
      "local f = function(a) while go() do run() end end\n"
      "if ok then yes() elseif no then maybe() else never() end\n";
  const graph::FileFacts facts = front_end_testing::extract(Language::Lua, source, "m.lua");
  // Gives the exclusive end offset of the first match, as text. "end\nend" first matches at 44,
  // where the do block's end meets the next line's, so function 1 spans [0,51).
  const auto end_of = [&](std::string_view needle) { return std::to_string(offset_of(source, needle) + needle.size()); };
  EXPECT_EQ(scope_rows(facts),
            (Rows{"0 Module [0," + std::to_string(source.size()) + ") -",
                  "1 Function [0," + end_of("end\nend") + ") 0",
                  "2 Block [" + std::to_string(offset_of(source, "local t")) + "," + end_of("= 1") + ") 1",
                  "3 Function [" + std::to_string(offset_of(source, "function(a)")) + "," + end_of("end end") + ") 0",
                  "4 Block [" + std::to_string(offset_of(source, "run()")) + "," + end_of("run()") + ") 3",
                  "5 Block [" + std::to_string(offset_of(source, "yes()")) + "," + end_of("yes()") + ") 0",
                  "6 Block [" + std::to_string(offset_of(source, "maybe()")) + "," + end_of("maybe()") + ") 0",
                  "7 Block [" + std::to_string(offset_of(source, "never()")) + "," + end_of("never()") + ") 0"}));
  // Each reference lies in its innermost scope.
  std::vector<std::string> scopes;
  for (const graph::Reference& ref : facts.references)
    scopes.push_back(ref.name + ":" + (ref.scope ? std::to_string(*ref.scope) : "-"));
  // The expected vector holds only these four calls, so the conditions go, ok and no give no rows.
  // Each call lies in the Block of its branch or loop body, not in scope 0 or scope 3.
  EXPECT_EQ(scopes, (Rows{"run:4", "yes:5", "maybe:6", "never:7"}));
}

// Parameters x and ..., the local y and the loop variable idx bind nothing. The top-level local
// top becomes a Definition in scope 0 rather than a Local, while inner and each bind in the do
// block (s2) and the for body (s3).
TEST(LuaBindings, ParametersAndLocalsOutsideTheModuleScope) {
  const std::string source =
      "local top = 1\n"
      "function M.add(self, item, x, ...)\n"
      "  local count, y = 0\n"
      "  local later\n"
      "  do local inner <const> = 2 end\n"
      "end\n"
      "for idx = 1, 2 do local each = idx end\n";
  const graph::FileFacts facts = front_end_testing::extract(Language::Lua, source, "m.lua");
  EXPECT_EQ(binding_rows(facts, BindingKind::Param),
            (Rows{"Param self@" + std::to_string(offset_of(source, "self")) + " s1",
                  "Param item@" + std::to_string(offset_of(source, "item")) + " s1"}));
  EXPECT_EQ(binding_rows(facts, BindingKind::Local),
            (Rows{"Local count@" + std::to_string(offset_of(source, "count")) + " s1",
                  "Local later@" + std::to_string(offset_of(source, "later")) + " s1",
                  "Local inner@" + std::to_string(offset_of(source, "inner")) + " s2",
                  "Local each@" + std::to_string(offset_of(source, "each")) + " s3"}));
  // Local and parameter bindings first, then definitions; no imports here.
  ASSERT_FALSE(facts.bindings.empty());
  EXPECT_EQ(facts.bindings.back().kind, BindingKind::Definition);
  // top@6 is where its name starts. add@14 is the start of its function statement, the byte right
  // after "local top = 1\n".
  EXPECT_EQ(binding_rows(facts, BindingKind::Definition), (Rows{"Definition top@6 s0", "Definition add@14 s0"}));
}

TEST(LuauBindings, ParametersInsideTheirWrapper) {
  // self starts at 19, just after the 19 bytes of "local function add(". Its type annotation does
  // not stop it binding, while ...: number and ab bind nothing.
  const std::string source = "local function add(self: Point, item, ...: number, ab) return item end\n";
  const graph::FileFacts facts = front_end_testing::extract(Language::Luau, source, "m.luau");
  EXPECT_EQ(binding_rows(facts, BindingKind::Param),
            (Rows{"Param self@19 s1", "Param item@" + std::to_string(offset_of(source, "item")) + " s1"}));
}

TEST(LuaBindings, ImportsComeLast) {
  const std::string source = "local json = require('lib.json')\nfunction f() local x = require('a.util') end\n";
  const graph::FileFacts facts = front_end_testing::extract(Language::Lua, source, "m.lua");
  std::vector<std::string> kinds;
  for (const graph::Binding& binding : facts.bindings)
    kinds.push_back(std::string(graph::name_of(binding.kind)) + " " + binding.name + " s" + std::to_string(binding.scope));
  // Each require binds an Import named by the last dotted part of its path, in the scope of the
  // call. So util binds in f's scope s1 even though the local is x, which gives no Local row. The
  // top-level json is also a Definition, and the Definitions come before the Imports.
  EXPECT_EQ(kinds, (Rows{"Definition json s0", "Definition f s0", "Import json s0", "Import util s1"}));
}

}  // namespace
}  // namespace vornik::extract
