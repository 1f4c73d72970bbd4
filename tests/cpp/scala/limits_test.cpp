// Objects nested within the per-file limit on identifiers keep every symbol whole.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::repeated;
Result<graph::FileFacts> extract(const std::string& source) {
  return extract_file_with_bindings(Language::Scala, source, "A.scala", {});
}

TEST(ScalaNesting, ObjectsAFewHundredDeepGiveEverySymbol) {
  const std::size_t depth = 300;
  Result<graph::FileFacts> facts = extract(repeated("object A {\n", depth) + repeated("}\n", depth));
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(facts->symbols.size(), depth + 1);
  EXPECT_EQ(facts->symbols[depth - 1].id.as_global()->descriptors.size(), depth + 1);
}

}  // namespace
}  // namespace vornik::extract
