// Identifiers have a per-file limit: past it the Solidity front end answers with an error
// instead of exhausting memory.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::repeated;

Result<graph::FileFacts> run(const std::string& source, std::string_view path = "A.sol") {
  return extract_file_with_bindings(Language::Solidity, source, path, {});
}

// Contracts cannot nest, but every identifier holds every folder of the path: past the per-file
// limit the front end answers with an error instead of exhausting memory.
TEST(SolidityIdentifierLimit, LongPathTimesManyMembers) {
  std::string source = "contract A {\n";
  for (int i = 0; i < 4000; ++i) source += "  uint f" + std::to_string(i) + ";\n";
  source += "}\n";
  const std::string path = repeated("p/", 5000) + "A.sol";
  Result<graph::FileFacts> facts = run(source, path);
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().text(), "malformed file facts for `" + path +
                                      "`: symbol identifiers would hold more than 16777216 descriptors");
}

}  // namespace
}  // namespace vornik::extract
