/*
 * Checks how calls are gathered from tree-sitter query matches over parsed Python and then marked.
 * The collector makes a Call reference for each @callee capture in cursor order, taking qualifier
 * and self flag from the same match. The receiver marker then qualifies calls from the @receiver
 * text, and the self marker flags calls whose receiver is the expected text. Every query problem
 * comes back as an invalid-query error that names the language.
 */
#include <gtest/gtest.h>

#include "extract/support.hpp"
#include "extract/ts_query.hpp"
#include "fixture.hpp"

namespace vornik::extract {

using graph::Occurrence;
using graph::RefRole;
using graph::Reference;

namespace {

using testing::Parsed;

// A callee is either a bare called name or the name after a dot, so g().abc() gives both the inner
// g and the outer abc.
constexpr std::string_view kCallQuery =
    "\n(call\n  function: [\n    (identifier) @callee\n    (attribute attribute: (identifier) @callee)\n  ]\n)\n";
// Only a plain identifier object matches, so a.b.far(), whose object is itself an attribute, gives
// no @receiver.
constexpr std::string_view kReceiverQuery =
    "\n(call\n  function: (attribute object: (identifier) @receiver attribute: (identifier) @callee))\n";

struct CallView {
  std::string name;
  std::uint64_t byte;
  std::optional<std::string> qualifier;
  bool self_receiver;
  friend bool operator==(const CallView&, const CallView&) = default;
  friend std::ostream& operator<<(std::ostream& out, const CallView& c) {
    return out << c.name << "@" << c.byte << " q=" << c.qualifier.value_or("-") << " self=" << c.self_receiver;
  }
};
std::vector<CallView> views(const std::vector<Reference>& refs) {
  std::vector<CallView> out;
  for (const Reference& ref : refs) out.push_back({ref.name, ref.occ.byte, ref.qualifier, ref.self_receiver});
  return out;
}

Result<std::vector<Reference>> calls(const Parsed& parsed, std::string_view query) {
  return collect_call_references(parsed.root(), parsed.language(), query, Language::Python, parsed.source, "m.py");
}

TEST(CollectCallReferences, FindsCalleesInCursorOrderAndDropsShortNames) {
  // The lines are 11, 10 and 8 bytes long, so abc sits at 11 + 4 = 15 and été at 21. The one-byte
  // g falls under the length rule along with go and ab. run comes before go because the cursor
  // meets the outer call first.
  Parsed parsed(tree_sitter_python(), "run(go(x))\ng().abc()\n\xC3\xA9t\xC3\xA9()\nab()\n");
  Result<std::vector<Reference>> refs = calls(parsed, kCallQuery);
  ASSERT_TRUE(refs) << refs.error().text();
  // "go" and "ab" are under 3 bytes; "été" is 3 characters but 5 bytes.
  EXPECT_EQ(views(*refs), (std::vector<CallView>{{"run", 0, {}, false}, {"abc", 15, {}, false},
                                                  {"\xC3\xA9t\xC3\xA9", 21, {}, false}}));
  const Reference& run = refs->front();
  EXPECT_EQ(run.role, RefRole::Call);
  // Occurrence is path, line, column and byte. The collector sets no scope and no source module.
  EXPECT_EQ(run.occ, (Occurrence{"m.py", 1, 0, 0}));
  EXPECT_EQ(run.scope, std::nullopt);
  EXPECT_EQ(run.source_module, std::nullopt);
}

TEST(CollectCallReferences, TakesQualifierAndSelfFlagFromTheMatch) {
  Parsed parsed(tree_sitter_python(), "obj.meth()\nmake().meth2()\n");
  // @qualifier copies the captured text, while @self_receiver only needs some node captured, here
  // the call make(). So meth2 gets the flag but no qualifier, at byte 11 + 7 = 18.
  constexpr std::string_view query =
      "[(call function: (attribute object: (identifier) @qualifier attribute: (identifier) @callee))"
      " (call function: (attribute object: (call) @self_receiver attribute: (identifier) @callee))]";
  Result<std::vector<Reference>> refs = calls(parsed, query);
  ASSERT_TRUE(refs) << refs.error().text();
  EXPECT_EQ(views(*refs), (std::vector<CallView>{{"meth", 4, "obj", false}, {"meth2", 18, {}, true}}));
}

TEST(CollectCallReferences, GivesEveryCalleeOfAMatchTheMatchQualifier) {
  Parsed parsed(tree_sitter_python(), "obj.first(second)\n");
  // One match captures two callees: first at byte 4 and the argument second at byte 10. Both take
  // that match's single qualifier, obj.
  constexpr std::string_view query =
      "(call function: (attribute object: (identifier) @qualifier attribute: (identifier) @callee)"
      " arguments: (argument_list (identifier) @callee))";
  Result<std::vector<Reference>> refs = calls(parsed, query);
  ASSERT_TRUE(refs) << refs.error().text();
  EXPECT_EQ(views(*refs), (std::vector<CallView>{{"first", 4, "obj", false}, {"second", 10, "obj", false}}));
}

TEST(Markers, QualifyByReceiverThenFlagSelfCalls) {
  // The receiver marker runs first and qualifies self.run with self; the self marker then flags it
  // and clears that qualifier. selfish.run keeps selfish because the text must equal self, not
  // start with it. Offsets: run 5, go_on 11 + 4 = 15, run 23 + 8 = 31, far 37 + 4 = 41.
  Parsed parsed(tree_sitter_python(), "self.run()\nobj.go_on()\nselfish.run()\na.b.far()\n");
  Result<std::vector<Reference>> refs = calls(parsed, kCallQuery);
  ASSERT_TRUE(refs);
  ASSERT_TRUE(mark_receiver_qualifier_calls(parsed.root(), parsed.language(), kReceiverQuery, Language::Python,
                                            parsed.source, *refs));
  ASSERT_TRUE(mark_self_receiver_calls(parsed.root(), parsed.language(), kReceiverQuery, Language::Python,
                                       parsed.source, *refs, "self"));
  EXPECT_EQ(views(*refs), (std::vector<CallView>{{"run", 5, {}, true},
                                                  {"go_on", 15, "obj", false},
                                                  {"run", 31, "selfish", false},
                                                  {"far", 41, {}, false}}));
}

TEST(Markers, TouchOnlyTheLastCallAtAByte) {
  Parsed parsed(tree_sitter_python(), "obj.meth()\n");
  // Three references all sit at byte 4, where meth starts. refs[2] becomes a Read, so the last
  // call at that byte is refs[1], the only one that gets qualified.
  std::vector<Reference> refs(3);
  for (Reference& ref : refs) ref.occ.byte = 4;
  refs[2].role = RefRole::Read;
  ASSERT_TRUE(mark_receiver_qualifier_calls(parsed.root(), parsed.language(), kReceiverQuery, Language::Python,
                                            parsed.source, refs));
  EXPECT_EQ(refs[0].qualifier, std::nullopt);
  EXPECT_EQ(refs[1].qualifier, "obj");
  EXPECT_EQ(refs[2].qualifier, std::nullopt);

  // Without an expected text every match counts.
  ASSERT_TRUE(mark_self_receiver_calls(parsed.root(), parsed.language(), "(call function: (attribute attribute: "
                                       "(identifier) @callee))", Language::Python, parsed.source, refs, std::nullopt));
  // The flag lands on the same refs[1] and clears the obj qualifier the receiver marker gave it;
  // refs[0] stays as it was.
  EXPECT_TRUE(refs[1].self_receiver);
  EXPECT_EQ(refs[1].qualifier, std::nullopt);
  EXPECT_FALSE(refs[0].self_receiver);
}

struct QueryErrorCase {
  std::string name;
  std::string query;
  int op;  // 0 collect, 1 receiver marker, 2 self marker with expected text
  std::string message;
};
class QueryErrors : public ::testing::TestWithParam<QueryErrorCase> {};
TEST_P(QueryErrors, AreInvalidQueryWithTheExactMessage) {
  const QueryErrorCase& c = GetParam();
  Parsed parsed(tree_sitter_python(), "obj.meth()\n");
  std::vector<Reference> refs(1);
  // Result<void> starts as success, and op 0 copies in only a failed collection, so ASSERT_FALSE
  // proves that each op reported its error.
  Result<void> result;
  switch (c.op) {
    case 0:
      if (auto collected = calls(parsed, c.query); !collected) result = std::unexpected(collected.error());
      break;
    case 1:
      result = mark_receiver_qualifier_calls(parsed.root(), parsed.language(), c.query, Language::Python, parsed.source,
                                             refs);
      break;
    default:
      result = mark_self_receiver_calls(parsed.root(), parsed.language(), c.query, Language::Python, parsed.source, refs,
                                        "self");
  }
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), VornikError::invalid_query("python", c.message));
  EXPECT_EQ(refs.size(), 1u);
}
// Callee is checked before receiver, so a query lacking both reports the callee, and an empty
// query reports the missing capture rather than bad syntax. Positions are line and column counted
// from 1: (call fails at 1:6, just past its five characters. Each case's name becomes its test
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryErrors,
    ::testing::Values(
        QueryErrorCase{"no_callee", "(identifier) @name", 0, "missing @callee capture"},
        QueryErrorCase{"no_callee_before_receiver", "(identifier) @name", 1, "missing @callee capture"},
        QueryErrorCase{"no_receiver", "(identifier) @callee", 1, "missing @receiver capture"},
        QueryErrorCase{"expected_text_no_receiver", "(identifier) @callee", 2,
                       "expected_receiver_text set but query has no @receiver capture"},
        QueryErrorCase{"empty_query", "", 0, "missing @callee capture"},
        QueryErrorCase{"unclosed", "(call", 0, "Query error at 1:6. Invalid syntax:\n(call\n     ^"},
        QueryErrorCase{"unclosed_line_feed", "\n(call\n", 0, "Query error at 3:1. Invalid syntax:\nUnexpected EOF"},
        QueryErrorCase{"extra_paren", "(call\n  function: (identifier) @callee))\n", 1,
                       "Query error at 2:34. Invalid syntax:\n  function: (identifier) @callee))\n"
                       "                                 ^"},
        QueryErrorCase{"node_type", "\n(nonexistent_kind) @callee", 0,
                       "Query error at 2:2. Invalid node type nonexistent_kind"},
        QueryErrorCase{"quoted_node_type", "(\"no\\\"such\") @callee", 0,
                       "Query error at 1:3. Invalid node type no\\\"such"},
        QueryErrorCase{"field", "(call bogus: (identifier) @callee)", 2, "Query error at 1:7. Invalid field name bogus"},
        QueryErrorCase{"capture", "((identifier) @callee (#eq? @other \"x\"))", 0,
                       "Query error at 1:30. Invalid capture name other"},
        QueryErrorCase{"impossible", "(identifier (identifier)) @callee", 0,
                       "Query error at 1:13. Impossible pattern:\n(identifier (identifier)) @callee\n            ^"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vornik::extract
