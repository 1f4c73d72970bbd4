// Sources nested a hundred thousand and a million levels deep give facts (or a clean error),
// never a crash: every pass walks with an explicit stack.
#include "go/go_fixture.hpp"

namespace vornik::extract::go_testing {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

class GoDeepNesting : public testing::TestWithParam<std::size_t> {};

TEST_P(GoDeepNesting, Parentheses) {
  const std::size_t depth = GetParam();
  const std::string source = "package p\nvar v = " + repeat("(", depth) + "item" + repeat(")", depth) + "\n";
  const graph::FileFacts facts = extract(source);
  EXPECT_EQ(names_of(facts, graph::RefRole::Read), (std::vector<std::string>{"item"}));
}

TEST_P(GoDeepNesting, Blocks) {
  const std::size_t depth = GetParam();
  const std::string source =
      "package p\nfunc f() {\n" + repeat("{", depth) + "value := run()" + repeat("}", depth) + "\n}\n";
  const graph::FileFacts facts = extract(source);
  ASSERT_EQ(facts.scopes.size(), depth + 2);
  EXPECT_EQ(facts.scopes.back().parent, depth);
  ASSERT_EQ(local_bindings(facts).size(), 1u);
  EXPECT_EQ(facts.bindings[0].scope, depth + 1);
  const std::vector<std::string> calls = names_of(facts, graph::RefRole::Call);
  EXPECT_EQ(calls, (std::vector<std::string>{"run"}));
}

TEST_P(GoDeepNesting, TypesAndCalls) {
  const std::size_t depth = GetParam() / 4;
  const std::string source = "package p\ntype S struct { f " + repeat("[]", depth) + "Leaf }\n" +
                             "func g() { var ptr " + repeat("*", depth) + "Server\n" +
                             "run(" + repeat("wrap(", depth) + repeat(")", depth) + ") }\n";
  const graph::FileFacts facts = extract(source);
  EXPECT_EQ(refs_of(facts, graph::RefRole::TypeRef).size(), 1u);
  EXPECT_EQ(names_of(facts, graph::RefRole::Call).size(), depth + 1);
  const std::vector<std::string> locals = local_bindings(facts);
  ASSERT_EQ(locals.size(), 1u);
  EXPECT_TRUE(locals[0].ends_with("type=Server")) << locals[0];
}

// Tree-sitter itself takes seconds to parse a few hundred thousand nested literals.
TEST_P(GoDeepNesting, FunctionLiterals) {
  const std::size_t depth = GetParam() / 10;
  const std::string source =
      "package p\nvar v = " + repeat("func(arg int) { keep(", depth) + "run()" + repeat(") }", depth) + "\n";
  const graph::FileFacts facts = extract(source);
  ASSERT_EQ(facts.scopes.size(), depth + 1);
  EXPECT_EQ(facts.scopes.back().parent, depth - 1);
  ASSERT_EQ(facts.bindings.size(), depth + 1);  // one parameter per literal, then the definition of v
  EXPECT_EQ(facts.bindings[depth - 1].scope, depth);
  EXPECT_EQ(names_of(facts, graph::RefRole::Call).size(), depth + 1);
}

// Each call of a chain is qualified by all that precedes it: past the per-file limit the front
// end answers with an error instead of exhausting memory; a chain of a few thousand is fine.
TEST(GoQualifierLimit, LongCallChains) {
  const auto chain = [](std::size_t calls) {
    return "package p\nfunc main() { start" + repeat(".next()", calls) + " }\n";
  };
  Result<graph::FileFacts> facts = extract_file_with_bindings(Language::Go, chain(20'000), "pkg/mod.go", {});
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().text(), "malformed file facts for `pkg/mod.go`: qualifiers would hold more than 134217728 bytes");
  const graph::FileFacts shorter = extract(chain(3000));
  const graph::Reference& last = shorter.references[2999];
  EXPECT_EQ(last.name, "next");
  EXPECT_EQ(last.qualifier->size(), std::string_view("start").size() + 2999 * std::string_view(".next()").size());
}

INSTANTIATE_TEST_SUITE_P(Depths, GoDeepNesting, testing::Values(100'000, 1'000'000),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace vornik::extract::go_testing
