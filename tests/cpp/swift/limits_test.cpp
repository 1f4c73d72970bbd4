// Types nested within the per-file limit on identifiers keep every symbol whole.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::repeated;

Result<graph::FileFacts> run(const std::string& source) {
  return extract_file_with_bindings(Language::Swift, source, "A.swift", {});
}

TEST(SwiftIdentifierLimit, ShallowerNestingStillGivesFacts) {
  Result<graph::FileFacts> facts = run(repeated("struct C { ", 2000) + repeated("} ", 2000));
  ASSERT_TRUE(facts) << facts.error().text();
  EXPECT_EQ(facts->symbols.size(), 2001u);
  EXPECT_EQ(facts->symbols[1999].id.to_scip_string().size(), std::string_view("vornik . . . A/").size() + 2000 * 2);
}

}  // namespace
}  // namespace vornik::extract
