// Broken input gives facts that pass validation, and unclosed braces a hundred thousand deep
// give facts, not a stack overflow.
#include <gtest/gtest.h>

#include "c/c_fixture.hpp"
#include "c/token_soup.hpp"

namespace vornik::extract {
namespace {

using namespace c_testing;

// Error recovery makes the parse of unclosed braces slow; a hundred thousand levels show the point.
TEST(CDeepNestingErrors, UnclosedBraces) {
  FileFacts facts = extract("void f(void) {" + repeated("{ run(x);", 100'000));
  EXPECT_FALSE(facts.scopes.empty());
  EXPECT_EQ(roles_and_names(facts).front(), "Call run");
}

// Whatever the parser makes of broken input, the facts pass validation (extract() checks).
TEST(CBrokenInput, TokenSoupGivesValidFacts) {
  for (unsigned seed = 0; seed < 300; ++seed) {
    FileFacts facts = extract(token_soup(seed, 120));
    ASSERT_FALSE(facts.symbols.empty()) << seed;
  }
}

}  // namespace
}  // namespace vornik::extract
