// Text that grows with nesting or repetition has a per-file limit: past it the C# front end
// answers with an error instead of exhausting memory; below it the facts are whole.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::repeated;
Result<graph::FileFacts> run(const std::string& source) {
  return extract_file_with_bindings(Language::CSharp, source, "A.cs", {});
}

// Each nested type's identifier holds every enclosing type: past the per-file limit (about 5,800
// levels) the front end answers with an error instead of exhausting memory.
TEST(CSharpIdentifierLimit, DeeplyNestedTypes) {
  Result<graph::FileFacts> facts = run(repeated("class C { ", 20'000) + repeated("} ", 20'000));
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().text(),
            "malformed file facts for `A.cs`: symbol identifiers would hold more than 16777216 descriptors");
  Result<graph::FileFacts> shallow = run(repeated("class C { ", 2000) + repeated("} ", 2000));
  ASSERT_TRUE(shallow) << shallow.error().text();
  EXPECT_EQ(shallow->symbols.size(), 2001u);
  EXPECT_EQ(shallow->symbols[1999].id.to_scip_string().size(), std::string_view("vornik . . . A/").size() + 2000 * 2);
}

// Each call of a chain is qualified by all that precedes it: past the per-file limit the front
// end answers with an error instead of exhausting memory; a chain of a few thousand is fine.
TEST(CSharpQualifierLimit, LongCallChains) {
  const auto chain = [](std::size_t calls) {
    return "class A { void F() { start" + repeated(".Next()", calls) + "; } }\n";
  };
  Result<graph::FileFacts> facts = run(chain(100'000));
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().text(), "malformed file facts for `A.cs`: qualifiers would hold more than 134217728 bytes");
  Result<graph::FileFacts> shorter = run(chain(3000));
  ASSERT_TRUE(shorter) << shorter.error().text();
  const graph::Reference& last = shorter->references[2999];
  EXPECT_EQ(last.qualifier->size(), std::string_view("start").size() + 2999 * std::string_view(".Next()").size());
}

// Every declarator of one field declaration repeats its whole signature: past the per-file limit
// on symbol text the front end answers with an error; a thousand declarators are fine.
TEST(CSharpSymbolTextLimit, ManyDeclaratorsShareOneSignature) {
  const auto field = [](int declarators) {
    std::string source = "class A { int ";
    for (int i = 0; i < declarators; ++i) source += "value" + std::to_string(i) + ", ";
    return source + "last; }\n";
  };
  Result<graph::FileFacts> facts = extract_file_with_bindings(Language::CSharp, field(40'000), "A.cs", {});
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().text(),
            "malformed file facts for `A.cs`: symbols would hold more than 268435456 bytes of text");
  Result<graph::FileFacts> fewer = extract_file_with_bindings(Language::CSharp, field(1000), "A.cs", {});
  ASSERT_TRUE(fewer) << fewer.error().text();
  EXPECT_EQ(fewer->symbols.size(), 1003u);
}

}  // namespace
}  // namespace vornik::extract
