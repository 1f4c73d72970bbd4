// Lua and Luau references through the driver: calls (checked against the query they stand
// for), require imports, reads and writes, in the order of their passes.
#include <gtest/gtest.h>

#include "extract/grammars.hpp"
#include "extract/lua/passes.hpp"
#include "extract/support.hpp"
#include "extract/ts.hpp"
#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using graph::RefRole;
using front_end_testing::names_of;
using front_end_testing::refs_of;
using front_end_testing::Rows;

// Lua and Luau files get different extensions under "app/", and both yield the source module
// "vornik . . . app/m/" checked below.
graph::FileFacts extract(std::string_view source, Language lang = Language::Lua) {
  return front_end_testing::extract(lang, source, lang == Language::Lua ? "app/m.lua" : "app/m.luau");
}

TEST(LuaCalls, PlainAndOnAPlainTable) {
  const std::string source =
      "print(x)\nstring.format(s)\nobj:draw()\na.b.c()\nt[1]()\nf()()\nio()\nlocal cfg = require('app.config')\n";
  // Only plain calls and calls on a plain name are recorded: `a.b.c()`, `t[1]()`, `f()()` and
  // `io()` give none, and `require` is no call. "print(x)\n" is 9 bytes and "string." 7, so format
  // is at 16.
  EXPECT_EQ(refs_of(extract(source), RefRole::Call), (Rows{"print@0", "format@16 q=string", "draw@30 q=obj"}));
}

// The walk must find exactly what the call query finds, in its order (less `require`).
TEST(LuaCalls, MatchTheQuery) {
  const std::string source =
      "outer(inner(deep()), obj:meth(arg.other()), a.b.c(), (paren)(x))\n"
      "local t = { run = function() return self:go(more()) end }\n"
      "return M.new(call():chained(), tbl[key](), require('mod.name'))\n";
  // Both grammars are checked against the same query.
  for (const Language lang : {Language::Lua, Language::Luau}) {
    const graph::FileFacts facts = extract(source, lang);
    std::vector<graph::Reference> walked;
    for (const graph::Reference& ref : facts.references)
      if (ref.role == RefRole::Call) walked.push_back(ref);

    auto parsed = ts::parse_file(lang == Language::Lua ? tree_sitter_lua() : tree_sitter_luau(), source, "m.lua");
    ASSERT_TRUE(parsed);
    // The module path "app/m.lua" is passed separately from the parse path, so the query's
    // references are described the same way as the driver's.
    auto queried =
        collect_call_references(parsed->root(), parsed->language(), lua::kCallQuery, lang, source, "app/m.lua");
    ASSERT_TRUE(queried);
    // The driver records `require` as an import rather than a call, so those matches are dropped
    // before the comparison.
    std::erase_if(*queried, [](const graph::Reference& ref) { return ref.name == "require"; });
    ASSERT_EQ(walked.size(), queried->size());
    for (std::size_t i = 0; i < walked.size(); ++i) {
      SCOPED_TRACE(i);
      // Compared in order, element by element; SCOPED_TRACE names the index of the first
      // difference.
      EXPECT_EQ(front_end_testing::describe(walked[i]), front_end_testing::describe((*queried)[i]));
    }
  }
}

struct RequireCase {
  std::string name, source;
  Rows imports;
};
class LuaRequire : public testing::TestWithParam<RequireCase> {};

TEST_P(LuaRequire, ImportsTheLastPart) {
  const RequireCase& c = GetParam();
  const graph::FileFacts facts = extract(c.source);
  // The name is the last dotted part and "from" is the whole path; the offset is where the
  // `require` call starts, 12 after "local cfg = ".
  EXPECT_EQ(refs_of(facts, RefRole::Import), c.imports);
  // A require gives no Call reference.
  EXPECT_EQ(names_of(facts, RefRole::Call), Rows{});
  for (const graph::Reference& ref : facts.references) {
    if (ref.role == RefRole::Import) {
      EXPECT_EQ(ref.source_module, "vornik . . . app/m/");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LuaRequire,
    testing::Values(RequireCase{"parenthesised", "local cfg = require(\"app.config\")", {"config@12 from=app.config"}},
                    RequireCase{"without_parentheses", "require 'socket'", {"socket@0 from=socket"}},
                    RequireCase{"long_string", "require [[lib.json]]", {"json@0 from=lib.json"}},
                    RequireCase{"short_last_part", "require('a.io')", {}},
                    RequireCase{"variable", "require(modname)", {}},
                    RequireCase{"dotted_expression", "require(app.config)", {"config@0 from=app.config"}},
                    RequireCase{"empty_string_then_next", "require('', 'later.mod')", {"mod@0 from=later.mod"}},
                    RequireCase{"nested_in_a_call", "go(require('pkg.core'))", {"core@3 from=pkg.core"}}),
    [](const auto& info) { return info.param.name; });

TEST(LuaReadsAndWrites, FollowTheirParents) {
  const std::string source =
      "local x = math.floor(value)\n"
      "count = count + 1\n"
      "local t = { key = other, [idx] = 1 }\n"
      "function M.add(self, item) return item.size end\n"
      "obj:method(arg)\n"
      "local total = 0\n"
      "do tally = 2 end\n";
  const graph::FileFacts facts = extract(source);
  // A call's receiver table is read but not its field name. Table field keys, the `[idx]` key,
  // declared locals and the parameters `self` and `item` are not reads, while `item.size` reads
  // `item`.
  EXPECT_EQ(names_of(facts, RefRole::Read),
            (Rows{"math", "value", "count", "other", "item", "obj", "arg"}));
  // "local x = math.floor(value)\n" is 28 bytes, so `count` is written at 28. The assignment
  // inside `do` is a write too, while `local` declarations are not.
  EXPECT_EQ(refs_of(facts, RefRole::Write), (Rows{"count@28", "tally@166"}));
  // Calls come before reads, so the first row is the call to floor.
  EXPECT_EQ(front_end_testing::roles_and_names(facts).front(), "Call floor");
}

// A Luau parameter's name is no read, while its type annotation stays one.
TEST(LuauReads, ParametersAreNotReads) {
  const graph::FileFacts facts = extract("local function add(self: Point, item) return item end\n", Language::Luau);
  // `Point` is read from the type annotation and `item` from the return, while neither parameter
  // name is a read.
  EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"Point", "item"}));
}

}  // namespace
}  // namespace vornik::extract
