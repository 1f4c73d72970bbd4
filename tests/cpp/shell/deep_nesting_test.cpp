// Shell sources nested 100,000 and 1,000,000 levels deep give facts, never a crash: every pass
// walks with an explicit stack, and nested functions copy no owner path.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::names_of;
using front_end_testing::Rows;

// At a depth of 1,000,000 a single reserve avoids repeated reallocation while the piece is
// appended.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

graph::FileFacts extract(const std::string& source) {
  // A failed extraction is reported through ADD_FAILURE with its error text. The function then
  // returns empty facts, so the expectations fail instead of dereferencing an error.
  Result<graph::FileFacts> facts = extract_file_with_bindings(Language::Shell, source, "run.sh", {});
  if (!facts) {
    ADD_FAILURE() << facts.error().text();
    return {};
  }
  return std::move(*facts);
}

class ShellDeepNesting : public testing::TestWithParam<std::size_t> {};

TEST_P(ShellDeepNesting, GroupsSubstitutionsAndArithmetic) {
  const std::size_t depth = GetParam();
  // Three lines are built. The first holds depth nested brace groups around run_it. The second
  // holds depth/2 nested $(echo ...) substitutions around $value. The third holds an arithmetic
  // expansion with depth nested parentheses around 1.
  const std::string source = repeat("{ ", depth) + "run_it; " + repeat("} ", depth) + "\necho " +
                             repeat("$(echo ", depth / 2) + "$value" + repeat(")", depth / 2) + "\nx=$(( " +
                             repeat("(", depth) + "1" + repeat(")", depth) + " ))\n";
  const graph::FileFacts facts = extract(source);
  // The count is one echo per substitution plus the outer echo plus run_it. At depth 100,000 that
  // is 50,000 + 2 = 50,002.
  EXPECT_EQ(names_of(facts, graph::RefRole::Call).size(), depth / 2 + 2);
  // The arithmetic parentheses around the literal 1 add no reads, so value is the only name read.
  EXPECT_EQ(names_of(facts, graph::RefRole::Read), (Rows{"value"}));
}

TEST_P(ShellDeepNesting, FunctionsInsideFunctions) {
  const std::size_t depth = GetParam();
  const std::string source = repeat("f() { local var=1; ", depth) + "run_it; " + repeat("}; ", depth) + "\n";
  const graph::FileFacts facts = extract(source);
  // Only the outermost f becomes a symbol, because nested functions stay out of the symbol list.
  ASSERT_EQ(facts.symbols.size(), 2u);  // the outermost function and the Module
  // The Module scope plus one Function scope per nesting level gives depth + 1 scopes.
  EXPECT_EQ(facts.scopes.size(), depth + 1);
  EXPECT_EQ(front_end_testing::binding_rows(facts, graph::BindingKind::Local).size(), depth);
  ASSERT_EQ(names_of(facts, graph::RefRole::Call), (Rows{"run_it"}));
  // The Module is scope 0 and the functions take 1 to depth from the outside in, so the innermost
  // one has index depth.
  EXPECT_EQ(facts.references.front().scope, depth);
}

INSTANTIATE_TEST_SUITE_P(Depths, ShellDeepNesting, testing::Values(100'000, 1'000'000));

}  // namespace
}  // namespace vornik::extract
