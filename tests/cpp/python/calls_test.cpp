// Python call references: callee names, receiver qualifiers and self flags.
#include "extract/grammars.hpp"
#include "extract/python/passes.hpp"
#include "extract/support.hpp"
#include "extract/ts.hpp"
#include "python/facts.hpp"

namespace vornik::extract::testing {
namespace {

using graph::RefRole;

// One method covers each call shape; the expected offsets are byte offsets into this raw string.
constexpr std::string_view kCalls = R"(class Repo:
    def save(self, item):
        self.validate(item)
        conn.execute(item)
        self.db.session.commit()
        run(load(item))
        go(item)
        factory()()
        handlers[0]()
        (lambda: 0)()
        super().save(item)
        print(key=len(item))
)";

TEST(PythonCalls, NamesReceiversAndSelf) {
  const graph::FileFacts facts = extract(kCalls);
  // The rows here follow the callee names' order in the text, so an outer call precedes the calls
  // in its arguments: `run` before `load` and `print` before `len`. Only a bare name receiver
  // gives a qualifier or the self flag, and `super().save` gets neither.
  const std::vector<std::string> expected = {
      "validate@" + std::to_string(offset_of(kCalls, "validate")) + " self",
      "execute@" + std::to_string(offset_of(kCalls, "execute")) + " q=conn",
      // A chain of attributes: the last name, no qualifier.
      "commit@" + std::to_string(offset_of(kCalls, "commit")),
      "run@" + std::to_string(offset_of(kCalls, "run(")),
      "load@" + std::to_string(offset_of(kCalls, "load")),
      // go is two bytes: no call. Callees that are calls, subscripts or parentheses: none.
      "factory@" + std::to_string(offset_of(kCalls, "factory")),
      "super@" + std::to_string(offset_of(kCalls, "super")),
      "save@" + std::to_string(offset_of(kCalls, "save(item)")),
      "print@" + std::to_string(offset_of(kCalls, "print")),
      "len@" + std::to_string(offset_of(kCalls, "len")),
  };
  EXPECT_EQ(refs_of(facts, RefRole::Call), expected);
}

TEST(PythonCalls, ReceiverNamesAreReadsSelfIncluded) {
  const graph::FileFacts facts = extract("def f(self):\n    self.run()\n    conn.close()\n");
  // Only the receivers are reads, at bytes 17 and 32; the method names `run` and `close` are not.
  const std::vector<std::string> expected = {"self@17", "conn@32"};
  EXPECT_EQ(refs_of(facts, RefRole::Read), expected);
}

// Calls come from one walk of the tree, not from running the call and receiver queries; both
// must agree, order included, on every shape of call.
TEST(PythonCalls, MatchTheCallAndReceiverQueries) {
  // Appends shapes the method lacks: nested arguments, chained methods, a comprehension, a
  // decorator call, a default value call, `await`, and calls joined by `or`.
  const std::string source = std::string(kCalls) + R"(
result = outer(inner(deep(x)).method(y), other.attr(z))
obj.first().second().third()
data = [transform(v) for v in values if check(v)]
@decorate(option=value())
def handler(arg=default_value()):
    return await client.fetch(url) or fallback.call()
)";
  const graph::FileFacts facts = extract(source);
  std::vector<graph::Reference> from_walk;
  for (graph::Reference ref : facts.references) {
    if (ref.role != RefRole::Call) continue;
    // The scope is cleared so that the equality below compares only the fields the query-built
    // references are matched on.
    ref.scope.reset();
    from_walk.push_back(std::move(ref));
  }

  std::optional<ts::ParsedTree> tree = ts::parse_text(tree_sitter_python(), source);
  ASSERT_TRUE(tree);
  // Call references are collected first, then the two mark passes update that same list in place:
  // receiver qualifiers first, then the self flag for the receiver name "self".
  Result<std::vector<graph::Reference>> from_queries = collect_call_references(
      tree->root(), tree->language(), python::kCallQuery, Language::Python, source, "pkg/mod.py");
  ASSERT_TRUE(from_queries) << from_queries.error().text();
  ASSERT_TRUE(mark_receiver_qualifier_calls(tree->root(), tree->language(), python::kReceiverQuery,
                                            Language::Python, source, *from_queries));
  ASSERT_TRUE(mark_self_receiver_calls(tree->root(), tree->language(), python::kReceiverQuery, Language::Python,
                                       source, *from_queries, "self"));
  EXPECT_EQ(from_walk, *from_queries);
  // Guards against a vacuous pass: both lists must hold more than 20 calls, not just be equal.
  EXPECT_GT(from_walk.size(), 20u);
}

TEST(PythonCalls, QueriesCompileWithTheirCaptures) {
  // Every Python query must compile against the grammar with the captures the front end expects.
  EXPECT_TRUE(frame::check_queries(tree_sitter_python(), Language::Python, python::kQueries));
}

}  // namespace
}  // namespace vornik::extract::testing
