// An unclosed block comment: the Swift scanner reads it to the end of the file, in one pass
// (grammars/patches/tree-sitter-swift), so declarations before it keep their symbols and a long
// run of comment openers gives facts instead of a parse that grows with the square of its length;
// where only a comment can start (inside a string) it is given up, and the `/*` is text.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using namespace std::string_view_literals;
using front_end_testing::Rows;
using front_end_testing::symbol_id_rows;

graph::FileFacts extract(std::string_view source) {
  return front_end_testing::extract(Language::Swift, source, "A.swift");
}

TEST(SwiftUnclosedComment, RunsToTheEndOfTheFile) {
  EXPECT_EQ(symbol_id_rows(extract("func before() {}\n/* open /* nested */\nfunc after() {}\n")),
            (Rows{"Function before Internal vornik . . . A/before().", "Module A Public vornik . . . A/"}));
  EXPECT_EQ(symbol_id_rows(extract("func before() {}\n/* a \0 b */\nfunc after() {}\n"sv)),
            (Rows{"Function before Internal vornik . . . A/before().", "Function after Internal vornik . . . A/after().",
                  "Module A Public vornik . . . A/"}));
}

// Reduced from a vapor source (HTTPFields+ContentRange.swift): the grammar lets a comment stand
// between the parts of a string, so after an interpolation the `/*` of the string's text was read
// as a comment to the end of the file, and every later symbol was lost.
TEST(SwiftUnclosedComment, AnOpenerInAStringIsText) {
  EXPECT_EQ(symbol_id_rows(extract("func f() -> String {\n  return \"\\(start)-\\(end)/*\"\n}\nfunc g() {}\n")),
            (Rows{"Function f Internal vornik . . . A/f().", "Function g Internal vornik . . . A/g().",
                  "Module A Public vornik . . . A/"}));
}

TEST(SwiftUnclosedComment, ARunOfOpenersGivesFacts) {
  std::string source = "func before() {}\n";
  for (int i = 0; i < 50'000; ++i) source += "/*";
  EXPECT_EQ(symbol_id_rows(extract(source)),
            (Rows{"Function before Internal vornik . . . A/before().", "Module A Public vornik . . . A/"}));
}

}  // namespace
}  // namespace vornik::extract
