// Deep nesting and unclosed text in Svelte (grammars/patches/tree-sitter-svelte-ng): the open tags
// are held and saved as runs of equal tags, and an unclosed `{`, snippet argument list or comment
// runs to the end of the file; each gives facts in time linear in its length.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "extract/binding.hpp"
#include "extract/dispatch.hpp"

namespace vornik::extract {
namespace {

std::string repeat(std::string_view unit, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

Result<graph::FileFacts> extract(std::string_view source) {
  return extract_file_with_bindings(Language::Svelte, source, "src/A.svelte", {});
}

TEST(SvelteDeepNesting, TagsPastTheSavedStateGiveFacts) {
  const std::string script = "<script>\nfunction f() {}\n</script>\n";
  for (const std::string& source : {script + repeat("<div>", 3000) + repeat("</div>", 3000),
                                    script + repeat("<div>", 3000), script + repeat("<x-a>", 3000)}) {
    Result<graph::FileFacts> facts = extract(source);
    ASSERT_TRUE(facts.has_value()) << facts.error().text();
    EXPECT_GE(facts->symbols.size(), 2u);  // the module and f
  }
}

TEST(SvelteDeepNesting, UnclosedTextRunsToTheEnd) {
  const std::string script = "<script>\nfunction f() {}\n</script>\n";
  for (const std::string& tail : {repeat("{a", 5000), repeat("{#snippet s(", 2000), repeat("<!--", 5000)}) {
    Result<graph::FileFacts> facts = extract(script + tail);
    ASSERT_TRUE(facts.has_value()) << facts.error().text();
    EXPECT_GE(facts->symbols.size(), 2u);
  }
}

}  // namespace
}  // namespace vornik::extract
