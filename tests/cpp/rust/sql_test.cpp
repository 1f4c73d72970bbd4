// Rust SQL query bindings: SQL in string literals handed to sqlx and diesel constructs under the
// built-in rules, and to constructs named by the caller's rules.
#include "rust/rust_facts.hpp"

namespace vornik::extract::rust_testing {
namespace {

// Only SQL-derived references are cross_artifact, so these are the table references.
std::vector<std::string> sql_refs(const graph::FileFacts& facts) {
  std::vector<std::string> out;
  for (const graph::Reference& ref : facts.references)
    if (ref.cross_artifact) out.push_back(describe(ref));
  return out;
}

// Custom rules are appended to the built-in ones, so the built-ins still apply.
BindingRules with_custom(std::vector<QueryBindingRule> custom) {
  BindingRules rules = BindingRules::with_defaults();
  rules.rules.insert(rules.rules.end(), custom.begin(), custom.end());
  return rules;
}

struct SqlCase {
  std::string name;
  std::string body;  // inside `fn f() { ... }`
  std::vector<std::string> tables;
};
class RustBuiltInSql : public ::testing::TestWithParam<SqlCase> {};

TEST_P(RustBuiltInSql, NamesTables) {
  const std::string source = "fn f() { " + GetParam().body + " }";
  // Built-in rules must be passed in: with the default empty rules no SQL is bound.
  const graph::FileFacts facts = extract(source, "src/app.rs", BindingRules::with_defaults());
  std::vector<std::string> names;
  for (const graph::Reference& ref : facts.references)
    if (ref.cross_artifact) names.push_back(ref.name);
  EXPECT_EQ(names, GetParam().tables);
}

// A table is found only when the rule's argument is a plain string literal and the path is written
// exactly as in the rule. Unqualified, spaced and turbofish forms miss, as do nested macro tokens,
// escapes and empty literals.
INSTANTIATE_TEST_SUITE_P(
    Cases, RustBuiltInSql,
    ::testing::Values(
        SqlCase{"call", "sqlx::query(\"SELECT id FROM users\");", {"users"}},
        SqlCase{"macro", "sqlx::query!(\"SELECT * FROM orders\", id);", {"orders"}},
        SqlCase{"raw_string", "diesel::sql_query(r#\"SELECT * FROM accounts\"#);", {"accounts"}},
        SqlCase{"scalar_and_as_calls", "sqlx::query_scalar(\"SELECT 1 FROM a1\"); sqlx::query_as(\"SELECT * FROM b1\");",
                {"a1", "b1"}},
        SqlCase{"macro_argument_zero_is_not_sql", "sqlx::query_as!(User, \"SELECT * FROM users\");", {}},
        SqlCase{"generic_function", "sqlx::query_as::<_, User>(\"SELECT * FROM users\");", {}},
        SqlCase{"imported_name", "query(\"SELECT * FROM users\");", {}},
        SqlCase{"not_a_literal", "sqlx::query(&sql);", {}},
        SqlCase{"nested_call", "pool.fetch(sqlx::query(\"SELECT * FROM t1\"));", {"t1"}},
        SqlCase{"inside_async_block", "block_on(async { sqlx::query!(\"SELECT * FROM t2\") });", {"t2"}},
        SqlCase{"macro_inside_macro_tokens", "spawn!(sqlx::query!(\"SELECT * FROM t2\"));", {}},
        SqlCase{"escape_splits_the_literal", "sqlx::query(\"SELECT a\\n FROM users\");", {}},
        SqlCase{"join", "sqlx::query(\"SELECT * FROM a2 JOIN b2 USING (id)\");", {"a2", "b2"}},
        SqlCase{"spaced_path", "sqlx :: query(\"SELECT * FROM t3\");", {}},
        SqlCase{"empty_literal", "sqlx::query(\"\");", {}}),
    [](const auto& info) { return info.param.name; });

TEST(RustSql, PositionLineAndSchema) {
  constexpr std::string_view kSource = "fn f() {\n    sqlx::query!(\"SELECT *\n  FROM app.orders\", id);\n}\n";
  const graph::FileFacts facts = extract(kSource, "src/app.rs", BindingRules::with_defaults());
  // The SQL walk places a qualified name at its schema.
  ASSERT_EQ(sql_refs(facts), std::vector<std::string>{at(kSource, "orders", "app.orders", 0, " q=app sql")});
  // The SQL reference is appended after all the others.
  const graph::Reference& ref = facts.references.back();
  EXPECT_EQ(ref.role, graph::RefRole::TypeRef);
  // SQL references have no type-reference context.
  EXPECT_FALSE(ref.type_ref_ctx);
  EXPECT_EQ(ref.occ.line, 3u);
  EXPECT_EQ(ref.occ.col, 7u);
  EXPECT_EQ(ref.scope, 1u);  // scopes are attached after the bindings pass
}

TEST(RustSql, CustomRules) {
  // Each rule gives a construct path, the argument index that holds the SQL, and the language the
  // rule applies to.
  const BindingRules rules = with_custom({{"db::run", 1, Language::Rust}, {"sqlx::query", 0, Language::Python}});
  const auto tables = [&](std::string_view body) {
    std::vector<std::string> names;
    for (const graph::Reference& ref : extract("fn f() { " + std::string(body) + " }", "src/app.rs", rules).references)
      if (ref.cross_artifact) names.push_back(ref.name);
    return names;
  };
  // Arguments are counted by top-level commas. A parenthesized group is one argument, and the
  // literal may follow other tokens inside that argument, as in "(a, b) \"...\"". An absent
  // argument binds nothing.
  EXPECT_EQ(tables("db::run(conn, \"SELECT * FROM t1\");"), std::vector<std::string>{"t1"});
  EXPECT_EQ(tables("db::run!(conn, \"SELECT * FROM t1\");"), std::vector<std::string>{"t1"});
  EXPECT_EQ(tables("db::run!(conn, id, \"SELECT * FROM t1\");"), std::vector<std::string>{});
  EXPECT_EQ(tables("db::run!(conn, (a, b), \"SELECT * FROM t1\");"), std::vector<std::string>{});  // nested commas
  EXPECT_EQ(tables("db::run!(conn, (a, b) \"SELECT * FROM t1\");"), std::vector<std::string>{"t1"});
  EXPECT_EQ(tables("db::run(\"SELECT * FROM t1\");"), std::vector<std::string>{});  // no argument 1
  // The python rule for sqlx::query does not apply; the built-in rust rule still does.
  EXPECT_EQ(tables("sqlx::query(\"SELECT * FROM t2\");"), std::vector<std::string>{"t2"});
}

TEST(RustSql, EveryMatchingRuleBindsAndNoRuleBindsNothing) {
  constexpr std::string_view kSource = "fn f() { sqlx::query(\"SELECT * FROM users\"); }";
  const BindingRules twice = with_custom({{"sqlx::query", 0, Language::Rust}});
  // The custom rule repeats a built-in one, and each matching rule binds separately, so the table
  // appears twice.
  EXPECT_EQ(sql_refs(extract(kSource, "src/app.rs", twice)),
            (std::vector<std::string>{at(kSource, "users", "users", 0, " sql"), at(kSource, "users", "users", 0, " sql")}));
  // With rules for other languages only, the facts equal those of the empty rule list.
  const BindingRules others{{{"sqlx::query", 0, Language::Python}, {"knex.raw", 0, Language::TypeScript}}};
  // Rules for other languages leave the Rust facts exactly as they are with no rules.
  EXPECT_EQ(extract(kSource, "src/app.rs", others), extract(kSource));
  EXPECT_EQ(sql_refs(extract(kSource)), std::vector<std::string>{});
}

}  // namespace
}  // namespace vornik::extract::rust_testing
