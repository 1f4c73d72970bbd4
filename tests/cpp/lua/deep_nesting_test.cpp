// Lua and Luau sources nested 100,000 and 1,000,000 levels deep give facts, never a crash:
// every pass walks with an explicit stack, and nested definitions copy no owner path.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::names_of;
using front_end_testing::Rows;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

graph::FileFacts extract(Language lang, const std::string& source) {
  Result<graph::FileFacts> facts = extract_file_with_bindings(lang, source, "m.lua", {});
  if (!facts) {
    ADD_FAILURE() << facts.error().text();
    return {};
  }
  return std::move(*facts);
}

class LuaDeepNesting : public testing::TestWithParam<std::size_t> {};

// Both grammars share every pass; the million-deep case runs on Lua alone to keep the suite short.
std::vector<Language> languages_for(std::size_t depth) {
  if (depth > 100'000) return {Language::Lua};
  return {Language::Lua, Language::Luau};
}

TEST_P(LuaDeepNesting, ParenthesesAndCalls) {
  const std::size_t depth = GetParam();
  const std::string source = "total = " + repeat("(", depth) + "value" + repeat(")", depth) + "\nrun(" +
                             repeat("wrap(", depth / 2) + repeat(")", depth / 2) + ")\n";
  for (const Language lang : languages_for(depth)) {
    const graph::FileFacts facts = extract(lang, source);
    EXPECT_EQ(names_of(facts, graph::RefRole::Read), (Rows{"value"}));
    EXPECT_EQ(names_of(facts, graph::RefRole::Call).size(), depth / 2 + 1);
  }
}

TEST_P(LuaDeepNesting, TablesFunctionsAndBlocks) {
  const std::size_t depth = GetParam();
  const std::string tables = "local M = " + repeat("{ key = ", depth) + "leaf" + repeat(" }", depth) + "\n";
  const std::string functions = repeat("function outer(arg) ", depth) + repeat("end ", depth) + "\n";
  const std::string blocks = repeat("do ", depth) + "run() " + repeat("end ", depth) + "\n";
  for (const Language lang : languages_for(depth)) {
    const graph::FileFacts facts = extract(lang, tables + functions + blocks);
    // Only the top-level table, its one named field, the outermost function and the Module.
    ASSERT_EQ(facts.symbols.size(), 4u);
    EXPECT_EQ(facts.symbols[1].id.to_scip_string(), "vornik . . . m/M#key.");
    // Module, one Function scope per function, one Block scope per `do`.
    EXPECT_EQ(facts.scopes.size(), 1 + 2 * depth);
    EXPECT_EQ(front_end_testing::binding_rows(facts, graph::BindingKind::Param).size(), depth);
    ASSERT_EQ(names_of(facts, graph::RefRole::Call), (Rows{"run"}));
    EXPECT_EQ(facts.references.front().scope, 2 * depth);
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, LuaDeepNesting, testing::Values(100'000, 1'000'000));

}  // namespace
}  // namespace vornik::extract
