// Deep-nesting rows of Pascal, Solidity, TypeScript/JavaScript, SQL and Python.
#include "front_ends/deep_nesting.hpp"

#include "ecmascript/ecma_fixture.hpp"
#include "sql/sql_fixture.hpp"

namespace vornik::extract::deep_nesting {

using front_end_testing::binding_rows;
using front_end_testing::names_of;
using front_end_testing::refs_of;
using front_end_testing::repeated;
using front_end_testing::Rows;
using graph::BindingKind;
using graph::RefRole;

// Pascal, Solidity and ECMAScript rows come from a literal list. The three SQL rows are written
// without language and path, and the loop below fills those in.
std::vector<Nesting> other_rows() {
  std::vector<Nesting> rows = {
      {.name = "Pascal_ParenthesesAndCalls", .language = Language::Pascal, .path = "P.dpr", .levels = kBoth,
       .source = [](std::size_t depth) {
         // Value sits behind depth parentheses, and Run( wraps depth / 4 nested Wrap( calls.
         return "program P;\nbegin\n  Total := " + repeated("(", depth) + "Value" + repeated(")", depth) + ";\n  Run(" +
                repeated("Wrap(", depth / 4) + repeated(")", depth / 4) + ");\nend.\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         // Value is the only read, whatever the depth.
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"Value"}));
         // There is one call per Wrap plus Run: 250,001 at a million.
         EXPECT_EQ(names_of(facts, RefRole::Call).size(), depth / 4 + 1);
       }},
      {.name = "Pascal_Blocks", .language = Language::Pascal, .path = "P.dpr", .levels = kBoth,
       .source = [](std::size_t depth) {
         // depth nested begin/end pairs sit inside the program's own begin and end.
         return "program P;\nbegin\n" + repeated("begin ", depth) + "Run; " + repeated("end; ", depth) + "\nend.\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         // Module, program, the program's block, then one Block per level.
         EXPECT_EQ(facts.scopes.size(), 3 + depth);
         // Run is written without parentheses and is expected as a read, not as a call.
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"Run"}));
       }},
      // Procedures nested among each other's local declarations: only the outermost is a symbol
      // and has a scope; every parameter binds in it.
      {.name = "Pascal_NestedProcedures", .language = Language::Pascal, .path = "P.dpr", .levels = kBoth,
       .source = [](std::size_t level) {
         // All level / 4 headers come first, then as many begin end; bodies.
         return "program P;\n" + repeated("procedure Inner(Arg: Integer); ", level / 4) + repeated("begin end; ", level / 4) +
                "begin\nend.\n";
       },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         // The symbol and scope counts stay fixed at any depth.
         EXPECT_EQ(facts.symbols.size(), 2u);
         EXPECT_EQ(facts.scopes.size(), 4u);
         // Every nested procedure's Arg is still a parameter: 25,000 at 100,000.
         EXPECT_EQ(binding_rows(facts, BindingKind::Param).size(), level / 4);
       }},
      {.name = "Solidity_ParenthesesAndCalls", .language = Language::Solidity, .path = "A.sol", .levels = kBoth,
       .source = [](std::size_t depth) {
         // value sits behind depth parentheses, and run( wraps depth / 4 wrap( calls.
         return "contract A { function f() public { total = " + repeated("(", depth) + "value" + repeated(")", depth) +
                "; run(" + repeated("wrap(", depth / 4) + repeated(")", depth / 4) + "); } }\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"value"}));
         // There is one call per wrap plus run.
         EXPECT_EQ(names_of(facts, RefRole::Call).size(), depth / 4 + 1);
       }},
      {.name = "Solidity_Blocks", .language = Language::Solidity, .path = "A.sol", .levels = kBoth,
       .source = [](std::size_t depth) {
         // The single local, deep, is declared in the innermost of depth blocks.
         return "contract A { function f() public { " + repeated("{ ", depth) + "uint256 deep = 1; " +
                repeated("} ", depth) + "} }\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         // Module, contract, function, then one Block per level.
         EXPECT_EQ(facts.scopes.size(), 3 + depth);
         // Nesting adds no bindings: exactly one local is found.
         EXPECT_EQ(binding_rows(facts, BindingKind::Local).size(), 1u);
       }},
      {.name = "Solidity_MappingTypes", .language = Language::Solidity, .path = "A.sol", .levels = kBoth,
       .source = [](std::size_t level) {
         // The mappings nest level / 4 deep, with a Key on each level and Leaf innermost.
         return "contract A { " + repeated("mapping(Key => ", level / 4) + "Leaf" + repeated(")", level / 4) + " store; }\n";
       },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         // Each mapping level gives one TypeRef and Leaf one more, so 250,001 at a million. The
         // row expects this count.
         EXPECT_EQ(refs_of(facts, RefRole::TypeRef).size(), level / 4 + 1);
       }},
      {.name = "Ecma_Brackets", .language = Language::TypeScript, .path = "deep.ts", .levels = kMillion,
       .source = [](std::size_t depth) { return "const value = " + repeated("[", depth) + "item" + repeated("]", depth) + ";\n"; },
       .check = [](const FileFacts& facts, std::size_t, const std::string&) {
         // The million brackets yield only the read of item.
         EXPECT_EQ(names_of(facts, RefRole::Read), (std::vector<std::string>{"item"}));
       },
       .default_rules = true},
      {.name = "Ecma_ArrowFunctions", .language = Language::JavaScript, .path = "deep.js", .levels = kMillion,
       .source = [](std::size_t depth) { return "const make = " + repeated("arg => ", depth) + "call(arg);\n"; },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         // Each arrow function adds one scope to the first: depth + 1 in all, chained so the last
         // one's parent is depth - 1.
         EXPECT_EQ(facts.scopes.size(), depth + 1);
         EXPECT_EQ(facts.scopes.back().parent, depth - 1);
         const std::vector<graph::Reference> calls = ecma_testing::references_of(facts, RefRole::Call);
         ASSERT_EQ(calls.size(), 1u);
         // The call is in the innermost arrow's scope, at index depth.
         EXPECT_EQ(calls[0].scope, depth);
       },
       .default_rules = true},
      {.name = "Ecma_JsxElements", .language = Language::TypeScript, .path = "deep.tsx", .levels = kMillion,
       .source = [](std::size_t depth) {
         // A million nested div elements surround one JSX expression.
         return "const view = " + repeated("<div>", depth) + "{render()}" + repeated("</div>", depth) + ";\n";
       },
       .check = [](const FileFacts& facts, std::size_t, const std::string&) {
         // render is the only call found.
         EXPECT_EQ(names_of(facts, RefRole::Call), (std::vector<std::string>{"render"}));
       },
       .default_rules = true},
      {.name = "Ecma_TypesAndCalls", .language = Language::TypeScript, .path = "deep.ts", .levels = kMillion,
       .source = [](std::size_t level) {
         // A quarter of the level, 250,000 at a million, applies to both the generic type and the
         // wrap calls.
         const std::size_t depth = level / 4;
         return "function f(p: " + repeated("Box<", depth) + "Leaf" + repeated(">", depth) + ") {}\n" + "run(" +
                repeated("wrap(", depth) + repeated(")", depth) + ");\n";
       },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         // Both counts are one per level plus the innermost name: 250,001 each.
         EXPECT_EQ(refs_of(facts, RefRole::TypeRef).size(), level / 4 + 1);
         EXPECT_EQ(refs_of(facts, RefRole::Call).size(), level / 4 + 1);
       },
       .default_rules = true},
  };
  // Each subquery adds three tree levels (relation, subquery, from): 340,000 of them make a tree
  // over a million deep at a third of the parse time and memory of a million subqueries.
  const std::vector<std::size_t> subqueries = {340'000};
  // Each row is copied out of the temporary vector, completed with its language and path, then
  // moved into rows.
  for (Nesting sql : std::vector<Nesting>{
           {.name = "Sql_AMillionParentheses", .levels = kMillion,
            .source = [](std::size_t depth) { return "SELECT " + repeated("(", depth) + "1" + repeated(")", depth) + " FROM t;"; },
            .check = [](const FileFacts& facts, std::size_t, const std::string&) {
              // Only the table t is referenced, with the row text t@1.
              EXPECT_EQ(sql_testing::ref_names(facts.references), (std::vector<std::string>{"t@1"}));
            }},
           {.name = "Sql_SubqueriesAMillionLevelsDeep", .levels = subqueries,
            .source = [](std::size_t count) {
              // Each subquery is closed by ") s", so at a count of 2 the source is "SELECT * FROM
              // (SELECT * FROM (SELECT * FROM deepest) s) s;".
              return "SELECT * FROM " + repeated("(SELECT * FROM ", count) + "deepest" + repeated(") s", count) + ";";
            },
            .check = [](const FileFacts& facts, std::size_t count, const std::string&) {
              // Only the innermost table, deepest, is referenced.
              ASSERT_EQ(facts.references.size(), 1u);
              EXPECT_EQ(facts.references[0].name, "deepest");
              // Module, the statement, and one scope per subquery, each inside the one before.
              ASSERT_EQ(facts.scopes.size(), count + 2);
              // deepest is resolved in the innermost subquery's scope, at index count + 1.
              EXPECT_EQ(facts.references[0].scope, count + 1);
              // The subquery scopes form one chain, so the last one's parent is count.
              EXPECT_EQ(facts.scopes.back().parent, count);
            }},
           {.name = "Sql_AMillionUnclosedParentheses", .levels = kMillion,
            .source = [](std::size_t depth) { return "SELECT * FROM t WHERE " + repeated("(", depth); },
            .check = [](const FileFacts& facts, std::size_t, const std::string&) {
              // Even with a million parentheses never closed, the table t before WHERE is still
              // found.
              EXPECT_EQ(sql_testing::ref_names(facts.references), (std::vector<std::string>{"t@1"}));
            }},
       }) {
    sql.language = Language::Sql;
    sql.path = "db/schema.sql";
    rows.push_back(std::move(sql));
  }
  return rows;
}

// Python: one assignment whose value nests `level` deep.
std::vector<Nesting> python_rows() {
  // Each Value describes one row: open is repeated depth times before middle, close is repeated
  // depth times after it, and writes gives the expected number of writes.
  struct Value {
    std::string name, open, middle, close;
    std::vector<std::size_t> levels;
    std::size_t writes = 1;  // an unclosed bracket leaves no assignment
  };
  std::vector<Nesting> rows;
  // UnclosedBrackets has an empty middle and close, so its source is "value = " followed by depth
  // open brackets.
  for (const Value& value : {Value{"Brackets", "[", "1", "]", kMillion}, Value{"Parentheses", "(", "1", ")", kMillion},
                             Value{"UnclosedBrackets", "[", "", "", kMillion, 0},
                             Value{"MethodCalls", "conn.run(", "sql", ")", kHundredThousand},
                             Value{"Lambdas", "lambda: ", "1", "", kHundredThousand}}) {
    // value is captured by copy because the Value objects are temporaries that are gone once the
    // loop ends, long before source runs.
    rows.push_back({.name = "Python_" + value.name, .language = Language::Python, .path = "deep.py", .levels = value.levels,
                    .source = [value](std::size_t depth) {
                      // At depth 2, MethodCalls gives "value = conn.run(conn.run(sql))".
                      return "value = " + repeated(value.open, depth) + value.middle + repeated(value.close, depth) + "\n";
                    },
                    .check = [writes = value.writes](const FileFacts& facts, std::size_t, const std::string&) {
                      // There is one write of value, or none for the unclosed brackets.
                      EXPECT_EQ(names_of(facts, RefRole::Write).size(), writes);
                      ASSERT_FALSE(facts.symbols.empty());
                      // The last symbol is expected to be the module.
                      EXPECT_EQ(facts.symbols.back().kind, graph::SymbolKind::Module);
                    },
                    .default_rules = true});
  }
  rows.push_back(
      {.name = "Python_NestedCallsAreAllFound", .language = Language::Python, .path = "deep.py", .levels = kHundredThousand,
       .source = [](std::size_t depth) {
         // depth nested conn.execute( calls, with a SQL string literal only in the innermost call.
         return repeated("conn.execute(", depth) + "'SELECT * FROM users'" + repeated(")", depth) + "\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         // Each conn.execute gives one call and one read of conn: depth of each.
         EXPECT_EQ(names_of(facts, RefRole::Call).size(), depth);
         EXPECT_EQ(names_of(facts, RefRole::Read).size(), depth);  // each receiver
         EXPECT_EQ(names_of(facts, RefRole::TypeRef).size(), 1u);  // only the innermost call has a literal
       },
       .default_rules = true});
  rows.push_back(
      {.name = "Python_NestedAnnotation", .language = Language::Python, .path = "deep.py", .levels = kHundredThousand,
       .source = [](std::size_t depth) { return "value: " + repeated("List[", depth) + "int" + repeated("]", depth) + " = 1\n"; },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         // Each List and the innermost int give one TypeRef: depth + 1.
         EXPECT_EQ(names_of(facts, RefRole::TypeRef).size(), depth + 1);
         ASSERT_FALSE(facts.bindings.empty());
         // The binding keeps the whole annotation as its type name. At depth 2 that is
         // "List[List[int]]".
         EXPECT_EQ(facts.bindings[0].type_name, "List[" + repeated("List[", depth - 1) + "int" + repeated("]", depth));
       }});
  // Each level is indented one more space, alternating conditionals and functions. The grammar's
  // scanner saves levels that rise alike in a few bytes, at any depth.
  rows.push_back({.name = "Python_NestedStatements", .language = Language::Python, .path = "deep.py", .levels = {2'000},
                  .source = [](std::size_t depth) {
                    // Line k is indented k spaces and is an if on even k and a def on odd k, so
                    // each line opens the body of the line before it.
                    std::string source;
                    for (std::size_t level = 0; level < depth; ++level)
                      source += std::string(level, ' ') + (level % 2 == 0 ? "if flag:\n" : "def inner():\n");
                    // The final pass is indented depth spaces, one more than the deepest header,
                    // and it closes the innermost body.
                    return source + std::string(depth, ' ') + "pass\n";
                  },
                  .check = [](const FileFacts& facts, std::size_t, const std::string&) {
                    // At 2,000 levels there must be well over a hundred scopes.
                    ASSERT_GT(facts.scopes.size(), 100u);
                    // From index 1 on, every scope's parent is the index just before it, so they
                    // form one unbroken chain.
                    for (std::size_t scope_idx = 1; scope_idx < facts.scopes.size(); ++scope_idx)
                      EXPECT_EQ(facts.scopes[scope_idx].parent, scope_idx - 1);
                    // The first symbol is expected to be inner, the outermost def, which sits at
                    // level 1.
                    EXPECT_EQ(facts.symbols.front().name, "inner");
                  }});
  // Python rows are kept apart from other_rows and returned as a separate list.
  return rows;
}

}  // namespace vornik::extract::deep_nesting
