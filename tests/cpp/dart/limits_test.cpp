// Text that grows with repetition has a per-file limit: past it the Dart front end answers with
// an error instead of exhausting memory.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::repeated;

Result<graph::FileFacts> run(const std::string& source) {
  return extract_file_with_bindings(Language::Dart, source, "lib/a.dart", {});
}

// One declaration naming very many variables gives each the whole declaration as its signature:
// past the per-file limit the front end answers with an error instead of exhausting memory.
TEST(DartSymbolLimit, ManyNamesOfOneDeclaration) {
  std::string names = "var a0";
  for (int i = 1; i < 100'000; ++i) names += ", a" + std::to_string(i);
  Result<graph::FileFacts> facts = run(names + ";\n");
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().text(), "malformed file facts for `lib/a.dart`: symbols would hold more than 268435456 bytes of text");

  Result<graph::FileFacts> fewer = run("var a, b, c;\n");
  ASSERT_TRUE(fewer) << fewer.error().text();
  EXPECT_EQ(fewer->symbols.size(), 4u);
}

}  // namespace
}  // namespace vornik::extract
