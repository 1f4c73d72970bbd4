// Identifiers have a per-file limit: past it the PHP front end answers with an error instead
// of exhausting memory. Broken input of every kind still gives valid facts.
#include <random>

#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::repeated;

Result<graph::FileFacts> extract(std::string_view source) {
  return extract_file_with_bindings(Language::Php, source, "a.php", {});
}

// Every identifier holds every namespace part: past the per-file limit the front end answers
// with an error instead of exhausting memory.
TEST(PhpIdentifierLimit, LongNamespaceTimesManyMembers) {
  std::string source = "<?php namespace " + repeated("p\\", 5000) + "q;\nclass A { ";
  for (int i = 0; i < 4000; ++i) source += "const C" + std::to_string(i) + " = 1; ";
  source += "}\n";
  Result<graph::FileFacts> facts = extract(source);
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().text(),
            "malformed file facts for `a.php`: symbol identifiers would hold more than 16777216 descriptors");
}

// Broken input of every kind still gives facts that pass validation.
TEST(PhpTokenSoup, GivesValidFacts) {
  static constexpr std::string_view kTokens[] = {
      "<?php ", "?>", "namespace ", "A\\B", ";", "{", "}", "class ", "function ", "fn(", ") => ", "$this->",
      "$value", "->", "(", ")", "foreach (", " as ", " => ", "[", "]", " = ", "use ", "interface ", "extends ",
      "implements ", "public ", "private const ", "?Foo ", "int|string ", "&", "...", ",", "\n", "\xC3", "\xA9",
      "\xFF", "/*", "*/", "<html>"};
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string source;
    for (int i = 0; i < 150; ++i) source += kTokens[random() % std::size(kTokens)];
    Result<graph::FileFacts> facts = extract(source);
    ASSERT_TRUE(facts) << facts.error().text() << "\n" << source;
  }
}

}  // namespace
}  // namespace vornik::extract
