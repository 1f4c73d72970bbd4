// Swift read by tree-sitter-swift 0.7.4 (grammars/Cargo.toml) and its scanner patches: recovery after
// a `#_sourceLocation` default keeps the methods that follow (0.7.3 lost them), and a file that
// ends in a compiler directive is read without the scanner going past its keyword
// (grammars/patches/tree-sitter-swift/02).
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using namespace std::string_view_literals;
using front_end_testing::Rows;
using front_end_testing::symbol_id_rows;

graph::FileFacts extract(std::string_view source) {
  return front_end_testing::extract(Language::Swift, source, "A.swift");
}

TEST(SwiftGrammarShapes, MethodsAfterASourceLocationDefaultStay) {
  const graph::FileFacts facts = extract(
      "struct DefaultAsFlagTests {\n"
      "  func impl(\n"
      "    sourceLocation: SourceLocation = #_sourceLocation\n"
      "  ) throws {\n"
      "    check(optionValue)\n"
      "  }\n"
      "  @Test func third() throws {\n"
      "    expectParse([\"--\", \"--option\"]) { cmd in\n"
      "    }\n"
      "  }\n"
      "  @Test func fourth() throws {\n"
      "    expectParse([\"--\"]) { cmd in\n"
      "    }\n"
      "  }\n"
      "}\n");
  EXPECT_EQ(symbol_id_rows(facts),
            (Rows{"Struct DefaultAsFlagTests Internal vornik . . . A/DefaultAsFlagTests#",
                  "Method impl Internal vornik . . . A/DefaultAsFlagTests#impl().",
                  "Method third Internal vornik . . . A/DefaultAsFlagTests#third().",
                  "Method fourth Internal vornik . . . A/DefaultAsFlagTests#fourth().", "Module A Public vornik . . . A/"}));
}

// The hostile input swift-eof-directive.swift and its kin: a directive keyword that the input ends
// in, or that a NUL follows. Under a build with the grammars sanitized the unpatched scanner reads
// past the end of the keyword's string here.
TEST(SwiftGrammarShapes, ADirectiveAtTheEndOfTheFile) {
  const Rows before{"Function before Internal vornik . . . A/before().", "Module A Public vornik . . . A/"};
  for (std::string_view directive : {"#if"sv, "#else"sv, "#elseif"sv, "#endif"sv, "#if\0"sv, "#endif\0x"sv}) {
    const std::string source = "func before() {}\n" + std::string(directive);
    EXPECT_EQ(symbol_id_rows(extract(source)), before) << directive;
  }
  EXPECT_EQ(symbol_id_rows(extract("#if os(Linux)\nfunc before() {}\n#endif")), before);
}

}  // namespace
}  // namespace vornik::extract
