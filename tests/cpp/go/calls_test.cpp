// Go call references: callees by plain name and through selectors, with the operand's text as
// qualifier, in the order the call query yields them.
#include "extract/go/passes.hpp"
#include "extract/grammars.hpp"
#include "extract/support.hpp"
#include "extract/ts.hpp"
#include "go/go_fixture.hpp"

namespace vornik::extract::go_testing {
namespace {

// One parameterised case: name becomes the test's suffix, body is pasted in as the statements of a
// receiverless function f, and expected lists the calls in extraction order.
struct CallCase {
  std::string name, body;
  std::vector<std::string> expected;  // "name q=qualifier"
};

class GoCalls : public testing::TestWithParam<CallCase> {};

// Keeps only Call references and renders each as its name, plus " q=" and the qualifier when one
// is set; for fmt.Println(x) that is "Println q=fmt". Order is kept, so the comparison also checks
// extraction order.
std::vector<std::string> calls_without_bytes(const graph::FileFacts& facts) {
  std::vector<std::string> out;
  for (const graph::Reference& ref : facts.references) {
    if (ref.role != graph::RefRole::Call) continue;
    // Every body runs inside the receiverless function f, and no call there may be flagged as made
    // on a receiver.
    EXPECT_FALSE(ref.self_receiver);
    out.push_back(ref.name + (ref.qualifier ? " q=" + *ref.qualifier : ""));
  }
  return out;
}

TEST_P(GoCalls, AreFoundWithTheirQualifiers) {
  const CallCase& c = GetParam();
  const graph::FileFacts facts = extract("package p\nfunc f() {\n" + c.body + "\n}\n");
  EXPECT_EQ(calls_without_bytes(facts), c.expected);
}

// Names of one or two characters such as f and do give no call, while abc does. A qualifier is the
// operand's source text as written, so it can hold an inner call or an index expression.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoCalls,
    testing::Values(
        CallCase{"plain", "run()", {"run"}},
        CallCase{"predeclared", "xs = append(xs, len(ys)); m := make(map[int]int); p := new(T)",
                 {"append", "len", "make", "new"}},
        CallCase{"short_names_dropped", "f(); do(); abc()", {"abc"}},
        CallCase{"package_qualified", "fmt.Println(x)", {"Println q=fmt"}},
        CallCase{"field_chain", "s.db.Query(q)", {"Query q=s.db"}},
        CallCase{"chained_selectors", "a.b.cee()", {"cee q=a.b"}},
        // Matches come as their callee is reached: an inner call inside the operand first.
        CallCase{"call_in_operand", "x.y(zzz()).www()", {"zzz", "www q=x.y(zzz())"}},
        CallCase{"nested_arguments", "outer(inner(v), other())", {"outer", "inner", "other"}},
        CallCase{"argument_of_selector_call", "fmt.Println(s.db.Query(q))", {"Println q=fmt", "Query q=s.db"}},
        CallCase{"index_operand", "xs[0].meth()", {"meth q=xs[0]"}},
        CallCase{"go_and_defer", "go run(); defer cleanup()", {"run", "cleanup"}},
        // Neither a parenthesised callee nor an explicit instantiation is matched.
        CallCase{"not_matched", "(fff)(); gen[int](1); pkg.Gen[int]()", {}},
        CallCase{"conversion_looks_like_call", "v := string(b)", {"string"}},
        CallCase{"inside_func_literal", "go func() { work() }()", {"work"}}),
    [](const auto& info) { return info.param.name; });

// The walk stands in for the call query: on these sources both give the same references.
TEST(GoCalls, AgreeWithTheCallQuery) {
  // Statements, a package-level initialiser, a method with chained calls, a deferred literal and a
  // file with syntax errors, so both sides must also agree around error nodes.
  const std::vector<std::string> sources = {
      "package p\nfunc f() {\n\ta().bcd()\n\touter(inner(x), other())\n\tx.y(zzz()).www()\n}\n",
      "package p\nvar v = load(cfg.Read())\nfunc (s *S) m() { s.db.Query(s.q.Build(k)).Scan(&out) }\n",
      "package p\nfunc f() {\n\tdefer func() { recover() }()\n\tfor _, x := range list() { use(x.Get()) }\n}\n",
      "package p\nfunc f( {\n\tbroken(.Call()\n\tfmt.\n}\n",
  };
  for (const std::string& source : sources) {
    const graph::FileFacts facts = extract(source);
    std::vector<graph::Reference> walked;
    for (const graph::Reference& ref : facts.references)
      if (ref.role == graph::RefRole::Call) walked.push_back(ref);

    // Parses the same source again, under the path extract uses by default, and runs only the call
    // query on it.
    Result<ts::ParsedTree> parsed = ts::parse_file(tree_sitter_go(), source, "pkg/mod.go");
    ASSERT_TRUE(parsed);
    Result<std::vector<graph::Reference>> queried =
        collect_call_references(parsed->root(), parsed->language(), go::kCallQuery, Language::Go, source, "pkg/mod.go");
    ASSERT_TRUE(queried) << queried.error().text();
    // Gives the queried references the scopes from the extracted facts, since EXPECT_EQ compares
    // whole Reference values, scope included.
    attach_reference_scopes(*queried, facts.scopes);
    EXPECT_EQ(walked, *queried) << source;
  }
}

TEST(GoCalls, CallQueryCompiles) { EXPECT_TRUE(frame::check_queries(tree_sitter_go(), Language::Go, go::kQueries)); }

}  // namespace
}  // namespace vornik::extract::go_testing
