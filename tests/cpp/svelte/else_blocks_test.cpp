// Blocks with else branches, thousands of them (grammars/patches/tree-sitter-svelte-ng/03): the
// parser once read each `{/if}` after an else branch as an expression too, kept that reading to
// the end of the file and failed the work budget past a few hundred lines. Each shape gives the
// facts of the scripts before and after it. Times are in bench/parse_scaling_bench.cpp.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "extract/binding.hpp"
#include "extract/dispatch.hpp"
#include "extract/grammars.hpp"
#include "extract/ts.hpp"

namespace vornik::extract {
namespace {

std::string repeat(std::string_view unit, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

TEST(SvelteElseBlocks, ThousandsOfBlocksGiveTheScriptsFacts) {
  const struct {
    std::string_view name, prologue, row, epilogue;
  } shapes[] = {
      {"if-else", "", "{#if a}{:else}{/if}\n", ""},
      {"else-if", "", "{#if a}{:else if b}{/if}\n", ""},
      {"then", "", "{#await p}{:then v}{/await}\n", ""},
      {"catch", "", "{#await p}{:catch e}{/await}\n", ""},
      {"elements", "", "{#if a}<div>x</div>{:else}<span>y</span>{/if}\n", ""},
      {"in-element", "<div>\n", "  {#if a}\n    <p>x</p>\n  {:else}\n    <p>y</p>\n  {/if}\n", "</div>\n"},
      {"in-each", "{#each items as item}\n", "  {#if item.a}\n    <p>{item.x}</p>\n  {:else}\n    <p>y</p>\n  {/if}\n",
       "{/each}\n"},
      {"each-else", "", "{#each xs as x}{x}{:else}<p>none</p>{/each}\n", ""},
  };
  for (const auto& shape : shapes) {
    const std::string source = "<script>\nfunction f() {}\n</script>\n" + std::string(shape.prologue) +
                               repeat(shape.row, 2000) + std::string(shape.epilogue) + "<script>last();</script>\n";
    Result<ts::ParsedTree> tree = ts::parse_file(tree_sitter_svelte(), source, "src/A.svelte");
    ASSERT_TRUE(tree.has_value()) << shape.name << ": " << tree.error().text();
    EXPECT_FALSE(ts_node_has_error(tree->root())) << shape.name;
    Result<graph::FileFacts> facts = extract_file_with_bindings(Language::Svelte, source, "src/A.svelte", {});
    ASSERT_TRUE(facts.has_value()) << shape.name << ": " << facts.error().text();
    EXPECT_GE(facts->symbols.size(), 2u) << shape.name;  // the component and f
    ASSERT_FALSE(facts->references.empty()) << shape.name;
    EXPECT_EQ(facts->references.back().name, "last") << shape.name;
    EXPECT_EQ(facts->references.back().occ.byte, source.rfind("last")) << shape.name;
  }
}

// A leading `/` is an expression's where no block tag can stand (a condition, an attribute) and
// after `{` when a comment follows, as before; in the template `{/` closes a block even where no
// block is open.
TEST(SvelteElseBlocks, ALeadingSlashOutsideTheTemplateStaysAnExpression) {
  const std::string valid = "{#if /x/.test(a)}<p title={/y/.source}>x</p>{:else}{/* none */ b}{// c\n d}{/if}\n";
  Result<ts::ParsedTree> tree = ts::parse_file(tree_sitter_svelte(), valid, "src/A.svelte");
  ASSERT_TRUE(tree.has_value()) << tree.error().text();
  EXPECT_FALSE(ts_node_has_error(tree->root()));
  tree = ts::parse_file(tree_sitter_svelte(), "<p>{/x/.test(a)}</p>\n", "src/A.svelte");
  ASSERT_TRUE(tree.has_value()) << tree.error().text();
  EXPECT_TRUE(ts_node_has_error(tree->root()));
}

}  // namespace
}  // namespace vornik::extract
