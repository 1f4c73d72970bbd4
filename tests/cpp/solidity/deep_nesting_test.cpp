// Solidity sources nested 100,000 and 1,000,000 levels deep give facts, never a crash: every pass
// walks with an explicit stack. Identifiers have a size limit.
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

Result<graph::FileFacts> run(const std::string& source, std::string_view path = "A.sol") {
  return extract_file_with_bindings(Language::Solidity, source, path, {});
}

class SolidityDeepNesting : public testing::TestWithParam<std::size_t> {};

TEST_P(SolidityDeepNesting, ParenthesesAndCalls) {
  const std::size_t depth = GetParam();
  const std::string source = "contract A { function f() public { total = " + repeat("(", depth) + "value" +
                             repeat(")", depth) + "; run(" + repeat("wrap(", depth / 4) + repeat(")", depth / 4) +
                             "); } }\n";
  Result<graph::FileFacts> facts = run(source);
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(names_of(*facts, graph::RefRole::Read), (Rows{"value"}));
  EXPECT_EQ(names_of(*facts, graph::RefRole::Call).size(), depth / 4 + 1);
}

TEST_P(SolidityDeepNesting, Blocks) {
  const std::size_t depth = GetParam();
  const std::string source = "contract A { function f() public { " + repeat("{ ", depth) + "uint256 deep = 1; " +
                             repeat("} ", depth) + "} }\n";
  Result<graph::FileFacts> facts = run(source);
  ASSERT_TRUE(facts) << facts.error().text();
  // Module, contract, function, then one Block per level.
  EXPECT_EQ(facts->scopes.size(), 3 + depth);
  EXPECT_EQ(front_end_testing::binding_rows(*facts, graph::BindingKind::Local).size(), 1u);
}

TEST_P(SolidityDeepNesting, MappingTypes) {
  const std::size_t depth = GetParam() / 4;
  const std::string source =
      "contract A { " + repeat("mapping(Key => ", depth) + "Leaf" + repeat(")", depth) + " store; }\n";
  Result<graph::FileFacts> facts = run(source);
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(front_end_testing::refs_of(*facts, graph::RefRole::TypeRef).size(), depth + 1);
}

INSTANTIATE_TEST_SUITE_P(Depths, SolidityDeepNesting, testing::Values(100'000, 1'000'000));

// Contracts cannot nest, but every identifier holds every folder of the path: past the per-file
// limit the front end answers with an error instead of exhausting memory.
TEST(SolidityIdentifierLimit, LongPathTimesManyMembers) {
  std::string source = "contract A {\n";
  for (int i = 0; i < 4000; ++i) source += "  uint f" + std::to_string(i) + ";\n";
  source += "}\n";
  const std::string path = repeat("p/", 5000) + "A.sol";
  Result<graph::FileFacts> facts = run(source, path);
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().text(), "malformed file facts for `" + path +
                                      "`: symbol identifiers would hold more than 16777216 descriptors");
}

}  // namespace
}  // namespace vornik::extract
