// Lua 5.5 `global` statements and attribute lists, and `global` as a plain name, through the
// driver: a `global` statement declares like a `local` one at the top of the file but binds no
// local inside a function, and a variable named `global` is read, written and called through as
// any other name.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using graph::BindingKind;
using front_end_testing::roles_and_names;
using front_end_testing::Rows;

/// "Kind name |signature|" per symbol but the Module symbol.
Rows symbol_rows(const graph::FileFacts& facts) {
  Rows rows;
  for (const graph::Symbol& symbol : facts.symbols)
    if (symbol.kind != graph::SymbolKind::Module || symbol.name != "m")
      rows.push_back(std::string(graph::name_of(symbol.kind)) + " " + symbol.name + " |" + symbol.signature + "|");
  return rows;
}

/// "name s<scope>" of the Local bindings.
Rows local_rows(const graph::FileFacts& facts) {
  Rows rows;
  for (const graph::Binding& binding : facts.bindings)
    if (binding.kind == BindingKind::Local) rows.push_back(binding.name + " s" + std::to_string(binding.scope));
  return rows;
}

struct GlobalCase {
  std::string name, source;
  Rows symbols, references, locals;
};
class LuaGlobal : public testing::TestWithParam<GlobalCase> {};

TEST_P(LuaGlobal, Facts) {
  const GlobalCase& c = GetParam();
  const graph::FileFacts facts = front_end_testing::extract(Language::Lua, c.source, "m.lua");
  EXPECT_EQ(symbol_rows(facts), c.symbols);
  EXPECT_EQ(roles_and_names(facts), c.references);
  EXPECT_EQ(local_rows(facts), c.locals);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LuaGlobal,
    testing::Values(
        GlobalCase{"function", "global function greet(name) print(name) end\n",
                   {"Function greet |global function greet|"}, {"Call print", "Read name"}, {}},
        // Declared with values: symbols as for `local`, and no write.
        GlobalCase{"names_with_values", "global width, height = 1, function() end\n",
                   {"Static width |width, height|", "Function height |width, height|"}, {}, {}},
        GlobalCase{"names_only", "global print, tostring\nprint(tostring(1))\n", {}, {"Call print", "Call tostring"},
                   {}},
        GlobalCase{"every_name", "global *\n", {}, {}, {}},
        // A leading attribute applies to every name; the names still follow it.
        GlobalCase{"leading_attribute", "local <const> alpha, beta = 1, 2\n",
                   {"Static alpha |<const> alpha, beta|", "Static beta |<const> alpha, beta|"}, {"Read const"}, {}},
        // Inside a function a `global` statement is no local, and a `local` one is.
        GlobalCase{"inside_a_function",
                   "function f()\n  global total\n  total = 1\n  global value = total\n  local kept = 2\nend\n",
                   {"Function f |function f|"}, {"Read total", "Write total"}, {"kept s1"}},
        GlobalCase{"nested_function_is_no_symbol", "function f() global function inner(arg) return arg end end\n",
                   {"Function f |function f|"}, {"Read arg"}, {}},
        // `global` where Lua 5.5 reads it as a name.
        GlobalCase{"named_global", "global = { run = 1 }\nglobal.x = global\nglobal.run()\nlocal t = { global = 2 }\n",
                   {"Module global |global|", "Static run |run|", "Module t |t|", "Static global |global|"},
                   {"Call run", "Read global", "Read global", "Read global", "Write global"}, {}}),
    [](const auto& info) { return info.param.name; });

// The scopes and parameters of a `global function` are those of any function.
TEST(LuaGlobal, FunctionScopeAndParameters) {
  const std::string source = "global function greet(name) end\n";
  const graph::FileFacts facts = front_end_testing::extract(Language::Lua, source, "m.lua");
  EXPECT_EQ(front_end_testing::scope_rows(facts), (Rows{"0 Module [0,32) -", "1 Function [0,31) 0"}));
  EXPECT_EQ(front_end_testing::binding_rows(facts, BindingKind::Param), (Rows{"Param name@22 s1"}));
}

}  // namespace
}  // namespace vornik::extract
