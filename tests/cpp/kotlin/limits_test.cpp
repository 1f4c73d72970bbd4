// Nesting within the per-file limits on identifiers and qualifiers keeps every symbol and
// every qualifier whole.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::repeated;
// Returns the Result itself rather than unwrapped facts, so each test asserts success and prints
// the error text on failure.
Result<graph::FileFacts> extract(const std::string& source) {
  return extract_file_with_bindings(Language::Kotlin, source, "A.kt", {});
}

TEST(KotlinNesting, ClassesAFewHundredDeepGiveEverySymbol) {
  const std::size_t depth = 300;
  // Opens 300 nested `class A {` and then closes them; each level gives one class symbol and the
  // file adds one Module symbol, so 301 symbols in all.
  Result<graph::FileFacts> facts = extract(repeated("class A {\n", depth) + repeated("}\n", depth));
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(facts->symbols.size(), depth + 1);
  // The symbol at index 299 must carry all 301 descriptors, so none of its path is dropped at this
  // depth.
  EXPECT_EQ(facts->symbols[depth - 1].id.as_global()->descriptors.size(), depth + 1);
}

TEST(KotlinNesting, ChainsAThousandLongKeepEveryQualifier) {
  Result<graph::FileFacts> facts = extract("val x = start" + repeated(".next()", 1000) + "\n");
  ASSERT_TRUE(facts) << facts.error().text();
  const front_end_testing::Rows calls = front_end_testing::refs_of(*facts, graph::RefRole::Call);
  ASSERT_EQ(calls.size(), 1000u);
  // "val x = start" is 13 bytes and the dot sits at 13, so the first `next` starts at 14 with
  // qualifier `start`.
  EXPECT_EQ(calls.front(), "next@14 q=start");
  EXPECT_EQ(facts->references.front().qualifier->size(), 5u);
  // The first qualifier is `start`, 5 bytes; each later call adds ".next()", 7 bytes, so the call
  // at index 999 has 5 + 7 * 999 = 6998.
  EXPECT_EQ(facts->references[999].qualifier->size(), 5u + 7 * 999);
}

}  // namespace
}  // namespace vornik::extract
