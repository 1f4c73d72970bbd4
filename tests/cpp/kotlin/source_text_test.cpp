// The frame's SourceText answers exactly what node_text answers, for every node of a file whose
// bytes are partly not UTF-8, and a symbol spanning a bad byte gets the replacement signature.
#include <gtest/gtest.h>

#include "extract/frame/source_text.hpp"
#include "extract/frame/walk.hpp"
#include "extract/grammars.hpp"
#include "extract/support.hpp"
#include "extract/ts.hpp"
#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

TEST(KotlinSourceText, AgreesWithNodeTextOnEveryNode) {
  const std::vector<std::string> sources = {
      "class Grüße {\n  fun f(x: Int) = \"ok\"\n}\n",
      "class A {\n  val s = \"\xff\"\n}\nclass B { fun g() = \"\xe2\x82\" + \"\xe2\x82\xac\" }\n",
      "val \xc3 = 1\nval t = \"\xf0\x9f\x98\x80\xf0\x9f\"\n\xed\xa0\x80\n"};
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    auto parsed = ts::parse_file(tree_sitter_kotlin(), source, "A.kt");
    ASSERT_TRUE(parsed);
    const frame::SourceText text(source);
    std::size_t nodes = 0;
    walk_preorder(parsed->root(), [&](const WalkNode& at) {
      EXPECT_EQ(text.text(at.node), node_text(at.node, source));
      ++nodes;
      return true;
    });
    EXPECT_GT(nodes, 3u);
  }
}

TEST(KotlinSourceText, SignaturesOfNodesHoldingBadBytes) {
  const graph::FileFacts facts =
      front_end_testing::extract(Language::Kotlin, "class A {\n  val s = \"\xff\"\n}\nclass B\n", "A.kt");
  ASSERT_EQ(facts.symbols.size(), 4u);
  EXPECT_EQ(facts.symbols[0].signature, "<invalid utf8>");
  EXPECT_EQ(facts.symbols[1].signature, "<invalid utf8>");
  EXPECT_EQ(facts.symbols[2].signature, "class B");
}

}  // namespace
}  // namespace vornik::extract
