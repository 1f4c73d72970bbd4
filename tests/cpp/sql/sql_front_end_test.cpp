#include <random>
#include <string>

#include <gtest/gtest.h>

#include "extract/sql/sql.hpp"
#include "sql_fixture.hpp"

namespace vornik::extract {
namespace {

using graph::BindingKind;
using graph::BindingTarget;
using graph::RefRole;
using graph::ScopeKind;
using graph::SymbolKind;
using sql_testing::extract_sql;
using sql_testing::ref_names;
using sql_testing::sql_id;
using symbol::Descriptor;

constexpr std::string_view kSchema =
    "CREATE TABLE \"app\".\"users\" (\n"
    "  id INTEGER PRIMARY KEY,\n"
    "  `name` VARCHAR(255) NOT NULL,\n"
    "  org_id INT REFERENCES orgs(id)\n"
    ");\n"
    "CREATE VIEW app.active AS SELECT * FROM app.users u WHERE u.id > 0;\n"
    "CREATE MATERIALIZED VIEW totals AS SELECT count(*) FROM orders;\n";

TEST(SqlFrontEnd, TablesColumnsAndViewsBecomeSymbolsInDocumentOrder) {
  auto facts = extract_sql(kSchema);
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(facts->file, "db/schema.sql");
  EXPECT_EQ(facts->lang, "sql");

  struct Expected {
    std::string name;
    SymbolKind kind;
    std::vector<Descriptor> descriptors;
    std::string signature;
    std::uint32_t line;
  };
  const auto app = Descriptor::namespace_("app");
  const auto users = Descriptor::type("users");
  const std::vector<Expected> expected{
      {"users", SymbolKind::Table, {app, users}, "CREATE TABLE \"app\".\"users\"", 1},
      {"id", SymbolKind::Column, {app, users, Descriptor::term("id")}, "id INTEGER PRIMARY KEY", 2},
      {"name", SymbolKind::Column, {app, users, Descriptor::term("name")}, "`name` VARCHAR", 3},
      {"org_id", SymbolKind::Column, {app, users, Descriptor::term("org_id")}, "org_id INT REFERENCES orgs", 4},
      {"active", SymbolKind::View, {app, Descriptor::type("active")},
       "CREATE VIEW app.active AS SELECT * FROM app.users u WHERE u.id > 0", 6},
      {"totals", SymbolKind::View, {Descriptor::type("totals")}, "CREATE MATERIALIZED VIEW totals AS SELECT count", 7},
      {"schema", SymbolKind::Module, {Descriptor::namespace_("schema")}, "", 1},
  };
  ASSERT_EQ(facts->symbols.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    const graph::Symbol& symbol = facts->symbols[i];
    EXPECT_EQ(symbol.name, expected[i].name);
    EXPECT_EQ(symbol.kind, expected[i].kind);
    EXPECT_EQ(symbol.id, sql_id(expected[i].descriptors));
    EXPECT_EQ(symbol.signature, expected[i].signature);
    EXPECT_EQ(symbol.line, expected[i].line);
    EXPECT_EQ(symbol.visibility, graph::Visibility::Public);
    EXPECT_EQ(symbol.file, "db/schema.sql");
  }
  EXPECT_EQ(facts->symbols[0].span, (graph::ByteSpan{0, kSchema.find(";\n")}));
  EXPECT_EQ(facts->symbols.back().span, (graph::ByteSpan{0, kSchema.size()}));

  // One Definition binding per table, column and view, all in the Module scope.
  ASSERT_EQ(facts->bindings.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(facts->bindings[i], (graph::Binding{0, facts->symbols[i].name, facts->symbols[i].span.start,
                                                  BindingKind::Definition,
                                                  BindingTarget::definition(facts->symbols[i].id), std::nullopt}));
  }
}

TEST(SqlFrontEnd, EveryOtherObjectReferenceIsATypeRef) {
  auto facts = extract_sql(kSchema);
  ASSERT_TRUE(facts) << facts.error().text();
  // The names the CREATE statements define are not references; everything nested in them is,
  // including the alias "u" and the function name "count", which the grammar also parses as
  // object references.
  EXPECT_EQ(ref_names(facts->references),
            (std::vector<std::string>{"orgs@4", "users@6", "u@6", "count@7", "orders@7"}));

  const graph::Reference& users = facts->references[1];
  EXPECT_EQ(users.role, RefRole::TypeRef);
  EXPECT_EQ(users.qualifier, "app");
  const std::size_t at = kSchema.find("app.users u");  // the occurrence is the schema's start
  EXPECT_EQ(users.occ, (graph::Occurrence{"db/schema.sql", 6, 40, at}));
  EXPECT_EQ(facts->references[0].qualifier, std::nullopt);
  for (const graph::Reference& ref : facts->references) {
    EXPECT_FALSE(ref.cross_artifact);
    EXPECT_EQ(ref.type_ref_ctx, std::nullopt);
    EXPECT_EQ(ref.source_module, std::nullopt);
  }
}

TEST(SqlFrontEnd, StatementsAndSubqueriesAreScopes) {
  const std::string source =
      "SELECT * FROM a WHERE x IN (SELECT y FROM b);\n"
      "INSERT INTO c";  // no statement here: an error node at the top
  auto facts = extract_sql(source);
  ASSERT_TRUE(facts) << facts.error().text();
  const std::size_t subquery = source.find("(SELECT");
  const std::size_t first_end = source.find(';');
  ASSERT_EQ(facts->scopes.size(), 3u);
  EXPECT_EQ(facts->scopes[0], (graph::Scope{std::nullopt, {0, source.size()}, ScopeKind::Module}));
  EXPECT_EQ(facts->scopes[1], (graph::Scope{0, {0, first_end}, ScopeKind::Other}));
  EXPECT_EQ(facts->scopes[2], (graph::Scope{1, {subquery, first_end}, ScopeKind::Other}));

  EXPECT_EQ(ref_names(facts->references), (std::vector<std::string>{"a@1", "b@1", "c@2"}));
  EXPECT_EQ(facts->references[0].scope, 1u);
  EXPECT_EQ(facts->references[1].scope, 2u);
  EXPECT_EQ(facts->references[2].scope, 0u);
}

TEST(SqlFrontEnd, CtesGetSymbolsAndBindingsInTheirOwnStatements) {
  const std::string source =
      "CREATE TABLE recent (id int);\n"
      "WITH recent AS (SELECT 1) SELECT * FROM recent;\n"
      "WITH \"recent\" AS (WITH inner_cte AS (SELECT 2) SELECT * FROM inner_cte) SELECT * FROM recent;\n";
  auto facts = extract_sql(source, "q");
  ASSERT_TRUE(facts) << facts.error().text();

  // The table and both CTEs share one identifier; the driver keeps the table's symbol.
  const auto recent = sql_id({Descriptor::type("recent")});
  ASSERT_EQ(facts->symbols.size(), 3u);
  EXPECT_EQ(facts->symbols[0].kind, SymbolKind::Table);
  EXPECT_EQ(facts->symbols[0].id, recent);
  EXPECT_EQ(facts->symbols[1].kind, SymbolKind::Column);
  EXPECT_EQ(facts->symbols[2].name, "q");  // a path without a dot names the module by all of it
  EXPECT_EQ(facts->symbols[2].kind, SymbolKind::Module);

  // CTE bindings first, each in the statement around its name; the nested CTE has none.
  const std::size_t second = source.find("WITH recent");
  const std::size_t third = source.find("WITH \"recent\"");
  ASSERT_EQ(facts->bindings.size(), 4u);
  const graph::Binding& first_cte = facts->bindings[0];
  EXPECT_EQ(first_cte.name, "recent");
  EXPECT_EQ(first_cte.intro, second + 5);
  EXPECT_EQ(facts->scopes[first_cte.scope].span.start, second);
  EXPECT_EQ(first_cte.target, BindingTarget::definition(recent));
  const graph::Binding& second_cte = facts->bindings[1];
  EXPECT_EQ(second_cte.name, "recent");
  EXPECT_EQ(second_cte.intro, third + 5);
  EXPECT_EQ(facts->scopes[second_cte.scope].span.start, third);
  EXPECT_EQ(facts->bindings[2].name, "recent");  // then the table and column definitions
  EXPECT_EQ(facts->bindings[2].kind, BindingKind::Definition);
  EXPECT_EQ(facts->bindings[3].name, "id");
}

TEST(SqlFrontEnd, CtesInsideCreateStatementsAreFound) {
  auto facts = extract_sql("CREATE VIEW v AS WITH c AS (SELECT 1) SELECT * FROM c;");
  ASSERT_TRUE(facts) << facts.error().text();
  ASSERT_EQ(facts->symbols.size(), 3u);
  EXPECT_EQ(facts->symbols[0].kind, SymbolKind::View);
  EXPECT_EQ(facts->symbols[1].name, "c");
  EXPECT_EQ(facts->symbols[1].kind, SymbolKind::Other);
  EXPECT_EQ(facts->symbols[1].signature, "");
  EXPECT_EQ(facts->symbols[1].id, sql_id({Descriptor::type("c")}));
  EXPECT_EQ(ref_names(facts->references), (std::vector<std::string>{"c@1"}));
}

TEST(SqlFrontEnd, QuotingRules) {
  // Only a matching pair of double quotes or backquotes goes; a name may end up empty.
  auto facts = extract_sql("CREATE TABLE \"\" (\"a b\" numeric(10,2), `c` int, [d] int);\nSELECT * FROM 'x', \"y`;");
  ASSERT_TRUE(facts) << facts.error().text();
  ASSERT_GE(facts->symbols.size(), 3u);
  EXPECT_EQ(facts->symbols[0].name, "");
  EXPECT_EQ(facts->symbols[0].id, sql_id({Descriptor::type("")}));
  EXPECT_EQ(facts->symbols[1].name, "a b");
  EXPECT_EQ(facts->symbols[1].signature, "\"a b\" numeric");
  EXPECT_EQ(facts->symbols[2].name, "c");
  EXPECT_EQ(unquote_sql_identifier("\"y`"), "\"y`");
  EXPECT_EQ(unquote_sql_identifier("\"\""), "");
  EXPECT_EQ(unquote_sql_identifier("\""), "\"");
  EXPECT_EQ(unquote_sql_identifier("[d]"), "[d]");
  EXPECT_EQ(unquote_sql_identifier("\"a\"\"b\""), "a\"\"b");
}

TEST(SqlFrontEnd, InvalidUtf8InANodeReadsAsTheReplacementText) {
  // The stray byte splits the name from its error node, so the statement's text is not UTF-8.
  auto facts = extract_sql("CREATE TABLE t\xc3 (a int);");
  ASSERT_TRUE(facts) << facts.error().text();
  ASSERT_EQ(facts->symbols.size(), 3u);
  EXPECT_EQ(facts->symbols[0].name, "t");
  EXPECT_EQ(facts->symbols[0].signature, "<invalid utf8>");
  EXPECT_EQ(facts->symbols[1].signature, "a int");

  // A quoted name holding a stray byte is itself not UTF-8: the replacement text is its name.
  facts = extract_sql("CREATE TABLE \"a\xff\" (x int);\nSELECT * FROM \"b\xfe\";");
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(facts->symbols[0].name, "<invalid utf8>");
  EXPECT_EQ(facts->symbols[0].id, sql_id({Descriptor::type("<invalid utf8>")}));
  EXPECT_EQ(sql_testing::ref_names(facts->references), (std::vector<std::string>{"<invalid utf8>@2"}));
}

TEST(SqlFrontEnd, EmptyFileAndModuleNames) {
  struct Case {
    std::string path;
    std::string name;
    std::vector<Descriptor> descriptors;
  };
  for (const Case& c : std::vector<Case>{
           {"a/b/schema.v2.sql", "schema", {Descriptor::namespace_("schema")}},
           {"migrations", "migrations", {Descriptor::namespace_("migrations")}},
           {"db/.sql", ".sql", {Descriptor::namespace_(".sql")}},
           {".schema.sql", ".schema", {Descriptor::namespace_(".schema")}},
       }) {
    SCOPED_TRACE(c.path);
    auto facts = extract_sql("", c.path);
    ASSERT_TRUE(facts) << facts.error().text();
    ASSERT_EQ(facts->symbols.size(), 1u);
    EXPECT_EQ(facts->symbols[0].name, c.name);
    EXPECT_EQ(facts->symbols[0].id, sql_id(c.descriptors));
    EXPECT_EQ(facts->symbols[0].span, (graph::ByteSpan{0, 0}));
    EXPECT_EQ(facts->scopes, (std::vector<graph::Scope>{{std::nullopt, {0, 0}, ScopeKind::Module}}));
    EXPECT_TRUE(facts->references.empty());
    EXPECT_TRUE(facts->bindings.empty());
    EXPECT_TRUE(facts->ffi_exports.empty());
  }
}

// Error recovery can end a column list with a zero-width column at the very end of the text;
// it names nothing (its binding would lie outside every scope, and validation refuses it).
TEST(SqlFrontEnd, ZeroWidthColumnsAtTheEndAreNoSymbols) {
  struct Case {
    std::string source;
    std::vector<std::string> names;
  };
  for (const Case& c : std::vector<Case>{
           {"CREATE TABLE u(,L,Y n L,Y,e T,", {"u", "L", "Y", "e", "u"}},
           {"CREATE TABLE u" + std::string(914, '(') + " (", {"u", "u"}},
           {"CREATE TABLE se" + std::string(914, '/') + "(", {"se", "u"}},
       }) {
    SCOPED_TRACE(c.source.substr(0, 30));
    auto facts = extract_sql(c.source, "u.sql");
    ASSERT_TRUE(facts) << facts.error().text();
    std::vector<std::string> names;
    for (const graph::Symbol& symbol : facts->symbols) names.push_back(symbol.name);
    EXPECT_EQ(names, c.names);
  }
}

TEST(SqlFrontEnd, TokenSoupAlwaysGivesValidFacts) {
  // Broken SQL of every shape parses with error nodes; whatever the walk makes of it must pass
  // the driver's validation (spans, scope parents, reference and binding scopes).
  const std::vector<std::string_view> tokens{
      "CREATE", "TABLE", "VIEW", "MATERIALIZED", "WITH", "AS", "SELECT", "*", "FROM", "JOIN", "ON", "WHERE",
      "IN", "(", ")", ",", ";", ".", "a", "s.t", "\"q\"", "`b`", "\"\"", "int", "VARCHAR(3)", "REFERENCES",
      "INSERT", "INTO", "VALUES", "1", "'x'", "\n", " ", "\xff", "\xc3", "--", "/*", "*/"};
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string source;
    const std::size_t length = random() % 60;
    for (std::size_t i = 0; i < length; ++i) {
      source += tokens[random() % tokens.size()];
      if (random() % 3 != 0) source += ' ';
    }
    auto facts = extract_sql(source);
    ASSERT_TRUE(facts) << facts.error().text() << "\nsource: " << source;
  }
}

}  // namespace
}  // namespace vornik::extract
