// Text that grows with nesting or repetition has a per-file limit: past it the Java front end
// answers with an error instead of exhausting memory.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::repeated;
// Every member's identifier holds every package part: past the per-file limit the front end
// answers with an error instead of exhausting memory.
TEST(JavaIdentifierLimit, LongPackageTimesManyMembers) {
  std::string source = "package " + repeated("p.", 5000) + "q;\nclass A { int ";
  for (int i = 0; i < 4000; ++i) source += "f" + std::to_string(i) + ", ";
  source += "last; }\n";
  Result<graph::FileFacts> facts = extract_file_with_bindings(Language::Java, source, "A.java", {});
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().text(),
            "malformed file facts for `A.java`: symbol identifiers would hold more than 16777216 descriptors");
}

// Every declarator of one field declaration repeats its whole signature: past the per-file limit
// on symbol text the front end answers with an error; a thousand declarators are fine.
TEST(JavaSymbolTextLimit, ManyDeclaratorsShareOneSignature) {
  const auto field = [](int declarators) {
    std::string source = "class A { int ";
    for (int i = 0; i < declarators; ++i) source += "value" + std::to_string(i) + ", ";
    return source + "last; }\n";
  };
  Result<graph::FileFacts> facts = extract_file_with_bindings(Language::Java, field(40'000), "A.java", {});
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().text(),
            "malformed file facts for `A.java`: symbols would hold more than 268435456 bytes of text");
  Result<graph::FileFacts> fewer = extract_file_with_bindings(Language::Java, field(1000), "A.java", {});
  ASSERT_TRUE(fewer) << fewer.error().text();
  EXPECT_EQ(fewer->symbols.size(), 1003u);
}

}  // namespace
}  // namespace vornik::extract
