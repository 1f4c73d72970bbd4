// Sources nested a million levels deep give facts (or a clean error), never a crash: every
// pass walks with an explicit stack.

#include <gtest/gtest.h>

#include "ecma_fixture.hpp"

namespace vornik::extract {
namespace {

// One million levels, so any recursion per level in a pass would exhaust the call stack.
constexpr std::size_t kDepth = 1'000'000;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  // Reserving the final size up front builds each multi-megabyte source in one allocation.
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

Result<graph::FileFacts> run(std::string_view path, const std::string& source) {
  // The language comes from the path's extension, and the default binding rules apply.
  return extract_file_with_bindings(*Language::from_path(path), source, path, BindingRules::with_defaults());
}

TEST(EcmaDeepNesting, Brackets) {
  const std::string source = "const value = " + repeat("[", kDepth) + "item" + repeat("]", kDepth) + ";\n";
  Result<graph::FileFacts> facts = run("deep.ts", source);
  ASSERT_TRUE(facts) << facts.error().text();
  // Only the innermost identifier is read; the brackets add no references.
  EXPECT_EQ(ecma_testing::names_of(*facts, graph::RefRole::Read), (std::vector<std::string>{"item"}));
}

TEST(EcmaDeepNesting, ArrowFunctions) {
  const std::string source = "const make = " + repeat("arg => ", kDepth) + "call(arg);\n";
  Result<graph::FileFacts> facts = run("deep.js", source);
  ASSERT_TRUE(facts) << facts.error().text();
  // Each arrow opens one Function scope, plus the module scope.
  EXPECT_EQ(facts->scopes.size(), kDepth + 1);
  // Scopes are numbered in pre-order, so arrow i has index i and the innermost arrow, at index
  // kDepth, has parent kDepth - 1.
  EXPECT_EQ(facts->scopes.back().parent, kDepth - 1);
  const std::vector<graph::Reference> calls = ecma_testing::references_of(*facts, graph::RefRole::Call);
  ASSERT_EQ(calls.size(), 1u);
  // The call sits in the innermost arrow's body, so its scope is kDepth.
  EXPECT_EQ(calls[0].scope, kDepth);
}

TEST(EcmaDeepNesting, JsxElements) {
  const std::string source =
      "const view = " + repeat("<div>", kDepth) + "{render()}" + repeat("</div>", kDepth) + ";\n";
  Result<graph::FileFacts> facts = run("deep.tsx", source);
  ASSERT_TRUE(facts) << facts.error().text();
  // The call inside a million nested div elements is still found, and it is the only call.
  EXPECT_EQ(ecma_testing::names_of(*facts, graph::RefRole::Call), (std::vector<std::string>{"render"}));
}

TEST(EcmaDeepNesting, TypesAndCalls) {
  // A quarter of the depth, 250,000, because this source nests twice.
  const std::size_t depth = kDepth / 4;
  const std::string source = "function f(p: " + repeat("Box<", depth) + "Leaf" + repeat(">", depth) + ") {}\n" +
                             "run(" + repeat("wrap(", depth) + repeat(")", depth) + ");\n";
  Result<graph::FileFacts> facts = run("deep.ts", source);
  ASSERT_TRUE(facts) << facts.error().text();
  // Each Box plus the final Leaf gives depth + 1 type references.
  EXPECT_EQ(ecma_testing::references_of(*facts, graph::RefRole::TypeRef).size(), depth + 1);
  // Each wrap call plus the outer run gives depth + 1 calls.
  EXPECT_EQ(ecma_testing::references_of(*facts, graph::RefRole::Call).size(), depth + 1);
}

}  // namespace
}  // namespace vornik::extract
