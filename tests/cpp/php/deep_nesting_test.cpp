// PHP sources nested 100,000 and 1,000,000 levels deep give facts (or a clean error), never a
// crash: every pass walks with an explicit stack.
#include <random>

#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::names_of;
using front_end_testing::Rows;

// Builds the string by appending `piece` `times` times, reserving the full size first so a
// million-piece source is not reallocated over and over; zero times gives an empty string.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Returns the Result rather than unwrapping it, so each test can assert success and print the
// error text, or expect a failure, as the limit test does.
Result<graph::FileFacts> extract(std::string_view source) {
  return extract_file_with_bindings(Language::Php, source, "a.php", {});
}

class PhpDeepNesting : public testing::TestWithParam<std::size_t> {};

TEST_P(PhpDeepNesting, ParenthesesAndCalls) {
  const std::size_t depth = GetParam();
  // For depth 100,000 this wraps `$value` in 100,000 parentheses, then nests 25,000 `wrap(` calls
  // inside `run(`, so both expression nesting and call nesting reach deep.
  const std::string source = "<?php function f() { $total = " + repeat("(", depth) + "$value" + repeat(")", depth) +
                             "; run(" + repeat("wrap(", depth / 4) + repeat(")", depth / 4) + "); }";
  Result<graph::FileFacts> facts = extract(source);
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(names_of(*facts, graph::RefRole::Read), (Rows{"value"}));
  EXPECT_EQ(names_of(*facts, graph::RefRole::Write), (Rows{"total"}));
  // Each `wrap` is one call and `run` adds one more: for depth 100,000 that is 25,001 calls.
  EXPECT_EQ(names_of(*facts, graph::RefRole::Call).size(), depth / 4 + 1);
}

TEST_P(PhpDeepNesting, BlocksAndClosures) {
  const std::size_t depth = GetParam();
  // Nests `depth` bare blocks around `$sum = 1`, then chains `depth` arrow functions whose
  // innermost body reads `$last`.
  const std::string source = "<?php function f() { " + repeat("{ ", depth) + "$sum = 1; " + repeat("} ", depth) +
                             "$g = " + repeat("fn() => ", depth) + "$last; }";
  Result<graph::FileFacts> facts = extract(source);
  ASSERT_TRUE(facts) << facts.error().text();
  // Module, function, then one scope per block and per arrow function.
  EXPECT_EQ(facts->scopes.size(), 2 + 2 * depth);
  EXPECT_EQ(names_of(*facts, graph::RefRole::Read), (Rows{"last"}));
  // The two locals expected are the function's two assignment targets, `$sum` and `$g`, one of
  // them assigned at the bottom of the block nesting.
  EXPECT_EQ(front_end_testing::binding_rows(*facts, graph::BindingKind::Local).size(), 2u);
}

TEST_P(PhpDeepNesting, ForeachListsAndTypes) {
  const std::size_t depth = GetParam();
  // Destructures each row through `depth` nested list brackets down to a single variable, `$deep`.
  const std::string source = "<?php function f($rows) { foreach ($rows as " + repeat("[", depth) + "$deep" +
                             repeat("]", depth) + ") {} }";
  Result<graph::FileFacts> facts = extract(source);
  ASSERT_TRUE(facts) << facts.error().text();
  // Scope s1 is the function, so however deep the brackets go, `$deep` binds once in the function
  // and not in the loop body or any bracket level.
  EXPECT_EQ(front_end_testing::binding_rows(*facts, graph::BindingKind::Local),
            (Rows{"Local deep@" + std::to_string(source.find("$deep")) + " s1"}));
}

// Every deep-nesting test runs once at 100,000 levels and once at 1,000,000.
INSTANTIATE_TEST_SUITE_P(Depths, PhpDeepNesting, testing::Values(100'000, 1'000'000));

// Every identifier holds every namespace part: past the per-file limit the front end answers
// with an error instead of exhausting memory.
TEST(PhpIdentifierLimit, LongNamespaceTimesManyMembers) {
  // 5,000 namespace parts times some 4,000 constants comes to about 20,000,000 descriptors, past
  // the 16,777,216 in the expected message.
  std::string source = "<?php namespace " + repeat("p\\", 5000) + "q;\nclass A { ";
  for (int i = 0; i < 4000; ++i) source += "const C" + std::to_string(i) + " = 1; ";
  source += "}\n";
  Result<graph::FileFacts> facts = extract(source);
  // The whole extraction fails; no partial facts come back.
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().text(),
            "malformed file facts for `a.php`: symbol identifiers would hold more than 16777216 descriptors");
}

// Broken input of every kind still gives facts that pass validation.
TEST(PhpTokenSoup, GivesValidFacts) {
  // The tokens mix keywords, sigils, brackets, comment markers, stray non-ASCII bytes and inline
  // HTML, so random sequences break the grammar in many ways.
  static constexpr std::string_view kTokens[] = {
      "<?php ", "?>", "namespace ", "A\\B", ";", "{", "}", "class ", "function ", "fn(", ") => ", "$this->",
      "$value", "->", "(", ")", "foreach (", " as ", " => ", "[", "]", " = ", "use ", "interface ", "extends ",
      "implements ", "public ", "private const ", "?Foo ", "int|string ", "&", "...", ",", "\n", "\xC3", "\xA9",
      "\xFF", "/*", "*/", "<html>"};
  // A fixed seed builds the same 300 sources on every run, so a failure can be reproduced from the
  // source that the assertion prints.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string source;
    // Each source is 150 tokens picked uniformly by index modulo the table size.
    for (int i = 0; i < 150; ++i) source += kTokens[random() % std::size(kTokens)];
    Result<graph::FileFacts> facts = extract(source);
    ASSERT_TRUE(facts) << facts.error().text() << "\n" << source;
  }
}

}  // namespace
}  // namespace vornik::extract
