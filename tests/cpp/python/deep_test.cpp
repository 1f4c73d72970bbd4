// Deeply nested input gives facts, never a crash: every pass walks without recursion.
#include "python/facts.hpp"

namespace vornik::extract::testing {
namespace {

using graph::RefRole;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Each matching reference adds one, since the comparison gives a bool that converts to 0 or 1.
std::size_t count_role(const graph::FileFacts& facts, RefRole role) {
  std::size_t count = 0;
  for (const graph::Reference& ref : facts.references) count += ref.role == role;
  return count;
}

// The source is "value = ", then `open` `depth` times, then `middle`, then `close` `depth` times.
struct DeepCase {
  std::string name;
  std::string open, middle, close;
  std::size_t depth;
  std::size_t writes = 1;  // an unclosed bracket leaves no assignment
};
class PythonDeep : public ::testing::TestWithParam<DeepCase> {};

TEST_P(PythonDeep, GivesFacts) {
  const DeepCase& c = GetParam();
  // For "brackets" this is "value = " followed by 1,000,000 `[`, then `1`, then 1,000,000 `]`.
  const std::string source = "value = " + repeat(c.open, c.depth) + c.middle + repeat(c.close, c.depth) + "\n";
  const graph::FileFacts facts = extract(source, "deep.py", BindingRules::with_defaults());
  EXPECT_EQ(count_role(facts, RefRole::Write), c.writes);
  ASSERT_FALSE(facts.symbols.empty());
  // The module symbol is last even when the tree is deep or broken, so facts were produced for the
  // file as a whole.
  EXPECT_EQ(facts.symbols.back().kind, graph::SymbolKind::Module);
}

// Lambdas need no closing text, so `close` is empty; the call and lambda cases use 100,000 levels,
// and the bracket cases use 1,000,000.
INSTANTIATE_TEST_SUITE_P(Cases, PythonDeep,
                         ::testing::Values(DeepCase{"brackets", "[", "1", "]", 1'000'000},
                                           DeepCase{"parentheses", "(", "1", ")", 1'000'000},
                                           DeepCase{"unclosed_brackets", "[", "", "", 1'000'000, 0},
                                           DeepCase{"method_calls", "conn.run(", "sql", ")", 100'000},
                                           DeepCase{"lambdas", "lambda: ", "1", "", 100'000}),
                         [](const auto& info) { return info.param.name; });

TEST(PythonDeep, NestedCallsAreAllFound) {
  constexpr std::size_t kDepth = 100'000;
  const std::string source = repeat("conn.execute(", kDepth) + "'SELECT * FROM users'" + repeat(")", kDepth) + "\n";
  const graph::FileFacts facts = extract(source, "deep.py", BindingRules::with_defaults());
  EXPECT_EQ(count_role(facts, RefRole::Call), kDepth);
  // Each of the 100,000 calls has `conn` as its receiver, so there are as many reads as calls.
  EXPECT_EQ(count_role(facts, RefRole::Read), kDepth);  // each receiver
  EXPECT_EQ(count_role(facts, RefRole::TypeRef), 1u);   // only the innermost call has a literal
}

TEST(PythonDeep, NestedAnnotation) {
  constexpr std::size_t kDepth = 100'000;
  const std::string source = "value: " + repeat("List[", kDepth) + "int" + repeat("]", kDepth) + " = 1\n";
  const graph::FileFacts facts = extract(source, "deep.py");
  // One type reference per `List` plus one for `int`: 100,001.
  EXPECT_EQ(count_role(facts, RefRole::TypeRef), kDepth + 1);
  ASSERT_FALSE(facts.bindings.empty());
  // The binding keeps the whole annotation text, 100,000 `List[` (one plus the 99,999 repeated),
  // then `int`, then 100,000 `]`.
  EXPECT_EQ(facts.bindings[0].type_name, "List[" + repeat("List[", kDepth - 1) + "int" + repeat("]", kDepth));
}

TEST(PythonDeep, NestedStatements) {
  // Each level is indented one more space, alternating conditionals and functions. The
  // grammar's scanner keeps some 250 indentation levels; deeper lines become error nodes.
  constexpr std::size_t kDepth = 2'000;
  std::string source;
  for (std::size_t level = 0; level < kDepth; ++level) {
    // Level 0 is `if flag:` at column 0, level 1 is `def inner():` one space in, and so on, so
    // each line opens a block under the previous one.
    source += std::string(level, ' ') + (level % 2 == 0 ? "if flag:\n" : "def inner():\n");
  }
  source += std::string(kDepth, ' ') + "pass\n";
  const graph::FileFacts facts = extract(source, "deep.py");
  ASSERT_GT(facts.scopes.size(), 100u);
  // The scopes form one chain, with each scope the child of the one before it.
  for (std::size_t scope_idx = 1; scope_idx < facts.scopes.size(); ++scope_idx)
    EXPECT_EQ(facts.scopes[scope_idx].parent, scope_idx - 1);
  // The first symbol is the outermost `inner`, one level down.
  EXPECT_EQ(facts.symbols.front().name, "inner");
}

}  // namespace
}  // namespace vornik::extract::testing
