// SQL in string literals handed to bound calls: the built-in "execute" and "text" rules and
// rules of the caller.
#include "python/facts.hpp"

namespace vornik::extract::testing {
namespace {

using graph::RefRole;

/// The cross-artifact references, described, with their line and column.
std::vector<std::string> sql_refs(const graph::FileFacts& facts) {
  // Only cross-artifact references are kept, and each must also be a TypeRef with no type context;
  // the line and column are appended to the description.
  std::vector<std::string> out;
  for (const graph::Reference& ref : facts.references) {
    if (!ref.cross_artifact) continue;
    EXPECT_EQ(ref.role, RefRole::TypeRef);
    EXPECT_FALSE(ref.type_ref_ctx);
    out.push_back(describe(ref) + " " + std::to_string(ref.occ.line) + ":" + std::to_string(ref.occ.col));
  }
  return out;
}

std::string at(std::string_view source, std::string_view needle, int nth = 0) {
  return "@" + std::to_string(offset_of(source, needle, nth));
}

// Starts from the default rules and appends one rule given as the callee name, the zero-based
// index of the SQL argument and the language.
BindingRules with_rule(std::string construct, std::uint64_t sql_arg, Language lang = Language::Python) {
  BindingRules rules = BindingRules::with_defaults();
  rules.rules.push_back({std::move(construct), sql_arg, lang});
  return rules;
}

// Column worked through: "    cursor.execute(" is 19 characters and the quote one more, so "SELECT
// * FROM " (14) puts `users` at column 34 and "users JOIN " (11) puts `orders` at 45.
TEST(PythonSql, ExecuteBindsItsFirstArgumentOnAnyObject) {
  constexpr std::string_view source =
      "def load(cursor):\n    cursor.execute(\"SELECT * FROM users JOIN orders\")\n    rows = text('SELECT id FROM "
      "sales.accounts')\n";
  const graph::FileFacts facts = extract(source, "pkg/mod.py", BindingRules::with_defaults());
  const std::vector<std::string> expected = {
      "users" + at(source, "users") + " sql 2:34",
      "orders" + at(source, "orders") + " sql 2:45",
      // A qualified name stands where its schema begins.
      "accounts" + at(source, "sales.accounts") + " q=sales sql 3:32",
  };
  EXPECT_EQ(sql_refs(facts), expected);
  // They come last, after every other pass, and lie in the function's scope.
  EXPECT_TRUE(facts.references.back().cross_artifact);
  EXPECT_EQ(facts.references.back().scope, 1u);
}

TEST(PythonSql, LinesAreCountedInTheWholeFile) {
  constexpr std::string_view source = "db.execute(\"\"\"\n    SELECT name\n    FROM events\n\"\"\")\n";
  const graph::FileFacts facts = extract(source, "pkg/mod.py", BindingRules::with_defaults());
  EXPECT_EQ(sql_refs(facts), std::vector<std::string>{"events" + at(source, "events") + " sql 3:9"});
}

TEST(PythonSql, OnlyLiteralTextBinds) {
  // Each call fails for a different reason: a variable argument, an empty literal, an f-string
  // whose text before `{table}` names no table, no argument at all, a callee whose name only
  // starts with "execute", and a subscripted callee.
  constexpr std::string_view source =
      "conn.execute(query)\nconn.execute('')\nconn.execute(f'SELECT * FROM {table}')\nconn.execute()\n"
      "conn.executemany('SELECT 1 FROM skipped')\nconn['execute']('SELECT 1 FROM skipped')\n";
  EXPECT_TRUE(sql_refs(extract(source, "pkg/mod.py", BindingRules::with_defaults())).empty());
}

TEST(PythonSql, FormatStringBindsItsTextBeforeTheFirstInterpolation) {
  // `other` follows the interpolation `{uid}` and so is never scanned; `users` sits at 14 + 14 =
  // 28.
  constexpr std::string_view source =
      "cur.execute(f'SELECT * FROM users WHERE id = {uid} AND x IN (SELECT y FROM other)')\n";
  const graph::FileFacts facts = extract(source, "pkg/mod.py", BindingRules::with_defaults());
  EXPECT_EQ(sql_refs(facts), std::vector<std::string>{"users" + at(source, "users") + " sql 1:28"});
}

TEST(PythonSql, PlainExtractionBindsNothing) {
  EXPECT_TRUE(sql_refs(extract("conn.execute('SELECT * FROM users')\n")).empty());
}

TEST(PythonSql, CustomRulesBindTheirArgument) {
  // Both an attribute call and a bare call match the rule by name; the first call's second
  // argument starts at column 18, so `logs` follows "DELETE FROM " at 30.
  constexpr std::string_view source = "db.run_sql(conn, 'DELETE FROM logs')\nrun_sql('SELECT 1 FROM first')\n";
  const graph::FileFacts facts = extract(source, "pkg/mod.py", with_rule("run_sql", 1));
  // The second call has no argument at position 1.
  EXPECT_EQ(sql_refs(facts), std::vector<std::string>{"logs" + at(source, "logs") + " sql 1:30"});
}

// The added "execute" rule duplicates the built-in one, so the same table is bound twice with
// identical descriptions.
TEST(PythonSql, EveryMatchingRuleBinds) {
  constexpr std::string_view source = "cur.execute('SELECT * FROM users')\n";
  const std::string users = "users" + at(source, "users") + " sql 1:27";
  EXPECT_EQ(sql_refs(extract(source, "pkg/mod.py", with_rule("execute", 0))),
            (std::vector<std::string>{users, users}));
  // A rule of another language never applies here.
  EXPECT_EQ(sql_refs(extract(source, "pkg/mod.py", with_rule("execute", 0, Language::TypeScript))),
            std::vector<std::string>{users});
}

}  // namespace
}  // namespace vornik::extract::testing
