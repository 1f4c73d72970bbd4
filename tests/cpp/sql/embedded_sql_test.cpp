/*
 * These tests run emit_embedded_sql_refs directly on Python and TypeScript host trees and check
 * which table and alias names it appends, with lines, columns and byte offsets measured in the
 * whole host file. A helper walks the parsed tree in preorder and calls the step on each node of a
 * chosen kind, so results arrive in document order. Further tests cover literals with no usable
 * text, appending after entries a list already holds, and SQL nested a million parentheses deep.
 */
#include <string>

#include <gtest/gtest.h>

#include "extract/embedded_sql.hpp"
#include "extract/frame/walk.hpp"
#include "extract/grammars.hpp"
#include "extract/support.hpp"
#include "extract/ts.hpp"
#include "sql_fixture.hpp"

namespace vornik::extract {
namespace {

using graph::Occurrence;
using graph::Reference;

// Parses a host file and runs the embedded-SQL step on every node of `argument_kind`, in order.
std::vector<Reference> emit_for_each(const TSLanguage* grammar, const std::string& source,
                                     std::string_view argument_kind, std::string_view content_kind) {
  std::optional<ts::ParsedTree> host = ts::parse_text(grammar, source);
  // A parse failure marks the test failed and yields an empty list instead of stopping the test.
  EXPECT_TRUE(host.has_value());
  std::vector<Reference> refs;
  if (!host) return refs;
  // Returning true keeps descending, so literals inside a matched node are visited too; every
  // occurrence gets the path "app/db.py", even for TypeScript sources.
  walk_preorder(host->root(), [&](const WalkNode& at) {
    if (std::string_view(ts_node_type(at.node)) == argument_kind) {
      emit_embedded_sql_refs(at.node, content_kind, source, "app/db.py", refs);
    }
    return true;
  });
  return refs;
}

// The position of a byte by counting line feeds from the start, the plain way.
Occurrence counted_occurrence(const std::string& source, std::uint64_t byte) {
  const std::size_t last_lf = source.rfind('\n', byte == 0 ? std::string::npos : byte - 1);
  const auto line = static_cast<std::uint32_t>(1 + std::count(source.begin(), source.begin() + byte, '\n'));
  const auto col = static_cast<std::uint32_t>(last_lf == std::string::npos || byte == 0 ? byte : byte - last_lf - 1);
  return Occurrence{"app/db.py", line, col, byte};
}

TEST(EmbeddedSql, NamesInAPythonLiteralArePlacedInTheWholeFile) {
  const std::string source =
      "import db\r\n"
      "s = \"é\"; cur.execute(\"SELECT * FROM orders o JOIN \\\"sales\\\".items i ON o.id = i.oid\")\n"
      "cur.execute(\"\"\"\n"
      "  SELECT 1\n"
      "  FROM `audit`.log\n"
      "\"\"\")\n";
  const std::vector<Reference> refs = emit_for_each(tree_sitter_python(), source, "string", "string_content");
  ASSERT_EQ(sql_testing::ref_names(refs),
            (std::vector<std::string>{"orders@2", "items@2", "o@2", "i@2", "log@5"}));
  // Escapes stay as written: the SQL sees \"sales\".items, whose schema keeps a backslash.
  EXPECT_EQ(refs[1].qualifier, "sales\\");
  // The occurrence points at the opening quote of "sales\", the backslash before it staying
  // outside the name.
  EXPECT_EQ(refs[1].occ, counted_occurrence(source, source.find("\"sales")));

  EXPECT_EQ(refs[0].occ, counted_occurrence(source, source.find("orders")));
  EXPECT_EQ(refs[0].occ.col, source.find("orders") - source.find("s = "));
  EXPECT_EQ(refs[4].occ, counted_occurrence(source, source.find("`audit`")));
  // Two spaces and "FROM " come before the backquote, giving column 7.
  EXPECT_EQ(refs[4].occ.col, 7u);
  EXPECT_EQ(refs[4].qualifier, "audit");
  EXPECT_EQ(refs[0].qualifier, std::nullopt);
  // The step marks every name a cross-artifact TypeRef and leaves scope and the other optional
  // fields unset.
  for (const Reference& ref : refs) {
    EXPECT_EQ(ref.role, graph::RefRole::TypeRef);
    EXPECT_TRUE(ref.cross_artifact);
    EXPECT_FALSE(ref.self_receiver);
    EXPECT_EQ(ref.scope, std::nullopt);
    EXPECT_EQ(ref.type_ref_ctx, std::nullopt);
    EXPECT_EQ(ref.source_module, std::nullopt);
  }
}

TEST(EmbeddedSql, OnlyTheFirstContentChildIsParsed) {
  const std::string source =
      "knex.raw(\"select * from a\\n join b\");\n"
      "knex.raw(`select * from c where id = ${id} union select * from d`);\n"
      "knex.raw('select * from s.e');\n";
  // The step looks only at the given node's own children, and an argument list holds the string
  // node, not its fragment.
  const std::vector<Reference> refs = emit_for_each(tree_sitter_typescript(), source, "arguments", "string_fragment");
  // Arguments hold no string_fragment of their own: nothing from the argument lists.
  EXPECT_TRUE(refs.empty());

  const std::vector<Reference> from_strings =
      emit_for_each(tree_sitter_typescript(), source, "string", "string_fragment");
  const std::vector<Reference> from_templates =
      emit_for_each(tree_sitter_typescript(), source, "template_string", "string_fragment");
  // The escaped "\n" ends the first fragment before "join b", and "${id}" ends the template's
  // first fragment before "union", so b and d are never read.
  EXPECT_EQ(sql_testing::ref_names(from_strings), (std::vector<std::string>{"a@1", "e@3"}));
  EXPECT_EQ(sql_testing::ref_names(from_templates), (std::vector<std::string>{"c@2"}));
  EXPECT_EQ(from_strings[1].qualifier, "s");
  // "knex.raw(" and the quote take 10 bytes and "select * from " 14 more, giving column 24.
  EXPECT_EQ(from_strings[1].occ, (Occurrence{"app/db.py", 3, 24, source.find("s.e")}));
}

TEST(EmbeddedSql, AppendsNothingWithoutUsableText) {
  struct Case {
    std::string name;
    std::string source;
    std::string_view content_kind;
  };
  // Respectively: an empty literal has no content child, Python strings have no string_fragment,
  // the stray byte is not UTF-8, and SELECT 1 names no table.
  for (const Case& c : std::vector<Case>{
           {"empty literal", "cur.execute(\"\")\n", "string_content"},
           {"no child of that kind", "cur.execute(\"SELECT * FROM t\")\n", "string_fragment"},
           {"not UTF-8", "cur.execute(\"SELECT * FROM t\xff\")\n", "string_content"},
           {"no table in it", "cur.execute(\"SELECT 1\")\n", "string_content"},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(emit_for_each(tree_sitter_python(), c.source, "string", c.content_kind).empty());
  }
}

TEST(EmbeddedSql, KeepsWhatTheListHeldAndAppendsInOrder) {
  const std::string source = "execute(\"SELECT * FROM t1, t2\")\n";
  std::optional<ts::ParsedTree> host = ts::parse_text(tree_sitter_python(), source);
  ASSERT_TRUE(host);
  TSNode literal{};
  walk_preorder(host->root(), [&](const WalkNode& at) {
    if (std::string_view(ts_node_type(at.node)) == "string") literal = at.node;
    return true;
  });
  std::vector<Reference> refs(1);
  refs[0].name = "earlier";
  emit_embedded_sql_refs(literal, "string_content", source, "app/db.py", refs);
  // Nothing is de-duplicated: a second call appends the same names again.
  emit_embedded_sql_refs(literal, "string_content", source, "app/db.py", refs);  // a second matching rule
  EXPECT_EQ(sql_testing::ref_names(refs), (std::vector<std::string>{"earlier@0", "t1@1", "t2@1", "t1@1", "t2@1"}));
}

TEST(EmbeddedSql, DeeplyNestedSqlInALiteral) {
  // A million nested parentheses inside the literal must still yield just the table, with no stack
  // overflow.
  constexpr std::size_t depth = 1'000'000;
  const std::string source =
      "execute(\"SELECT " + std::string(depth, '(') + "1" + std::string(depth, ')') + " FROM t\")\n";
  EXPECT_EQ(sql_testing::ref_names(emit_for_each(tree_sitter_python(), source, "string", "string_content")),
            (std::vector<std::string>{"t@1"}));
}

}  // namespace
}  // namespace vornik::extract
