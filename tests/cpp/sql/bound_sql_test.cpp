// SQL bound by the query-binding rules, end to end through the driver: Python calls that a
// built-in or a caller's rule names have their literal's tables recorded, placed in the file.
#include <string>

#include <gtest/gtest.h>

#include "sql_fixture.hpp"

namespace vornik::extract {
namespace {

using graph::Reference;

constexpr std::string_view kApp =
    "def load(cur):\n"
    "    cur.execute(\"SELECT * FROM users u JOIN app.orders o ON u.id = o.uid\")\n"
    "    run_sql(cur, \"\"\"\n"
    "        DELETE FROM audit\n"
    "    \"\"\")\n";

std::vector<std::string> bound_tables(const BindingRules& rules) {
  auto facts = extract_file_with_bindings(Language::Python, kApp, "app/load.py", rules);
  EXPECT_TRUE(facts) << facts.error().text();
  std::vector<Reference> bound;
  if (facts) {
    for (const Reference& ref : facts->references) {
      if (ref.cross_artifact) bound.push_back(ref);
    }
  }
  return sql_testing::ref_names(bound);
}

TEST(BoundSql, FollowsTheRulesGiven) {
  EXPECT_TRUE(bound_tables(BindingRules{}).empty());

  // "u" and "o" are the aliases read in the join condition; where they are declared they are not
  // object references.
  const std::vector<std::string> executed{"users@2", "orders@2", "u@2", "o@2"};
  EXPECT_EQ(bound_tables(BindingRules::with_defaults()), executed);

  // A caller's rule equal to a built-in one binds the same call again; another names the
  // second argument of its own function.
  BindingRules rules = BindingRules::with_defaults();
  rules.rules.push_back({"execute", 0, Language::Python});
  rules.rules.push_back({"run_sql", 1, Language::Python});
  rules.rules.push_back({"run_sql", 1, Language::Go});  // another language: never applies
  std::vector<std::string> expected = executed;
  expected.insert(expected.end(), executed.begin(), executed.end());
  expected.push_back("audit@4");
  EXPECT_EQ(bound_tables(rules), expected);
}

TEST(BoundSql, ReferencesArePlacedAndScopedInTheHostFile) {
  BindingRules rules = BindingRules::with_defaults();
  rules.rules.push_back({"run_sql", 1, Language::Python});
  auto facts = extract_file_with_bindings(Language::Python, kApp, "app/load.py", rules);
  ASSERT_TRUE(facts) << facts.error().text();
  const Reference* orders = nullptr;
  const Reference* audit = nullptr;
  for (const Reference& ref : facts->references) {
    if (ref.name == "orders") orders = &ref;
    if (ref.name == "audit") audit = &ref;
  }
  ASSERT_NE(orders, nullptr);
  ASSERT_NE(audit, nullptr);
  const std::size_t orders_at = kApp.find("app.orders");
  const std::size_t line_2 = kApp.find('\n') + 1;
  const auto orders_col = static_cast<std::uint32_t>(orders_at - line_2);
  EXPECT_EQ(orders->occ, (graph::Occurrence{"app/load.py", 2, orders_col, orders_at}));
  EXPECT_EQ(orders->qualifier, "app");
  EXPECT_EQ(orders->role, graph::RefRole::TypeRef);
  EXPECT_EQ(audit->occ, (graph::Occurrence{"app/load.py", 4, 20, kApp.find("audit")}));
  // The front end scopes them like its own references: inside the function.
  ASSERT_TRUE(orders->scope.has_value());
  EXPECT_GT(*orders->scope, 0u);
}

}  // namespace
}  // namespace vornik::extract
