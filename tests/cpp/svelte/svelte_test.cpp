#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extract/binding.hpp"
#include "extract/dispatch.hpp"
#include "graph/types.hpp"
#include "symbol/id.hpp"

namespace vornik::extract {
namespace {

using graph::FileFacts;
using Rows = std::vector<std::string>;

// The driver's validated facts of one component, with the built-in rules (which must not apply).
FileFacts extract_svelte(std::string_view source, std::string_view path = "src/lib/Card.svelte") {
  Result<FileFacts> facts = extract_file_with_bindings(Language::Svelte, source, path, BindingRules::with_defaults());
  if (!facts) {
    ADD_FAILURE() << facts.error().text();
    return {};
  }
  return std::move(*facts);
}

std::uint64_t at(std::string_view source, std::string_view needle, std::size_t from = 0) {
  const std::size_t pos = source.find(needle, from);
  EXPECT_NE(pos, std::string_view::npos) << needle;
  return pos;
}

TEST(Svelte, ComponentWithoutScriptsHasItsModuleAndRootScope) {
  const std::string source = "<h1>Hello {name}!</h1>\n<style>h1 { color: red; }</style>\n";
  FileFacts facts = extract_svelte(source);
  EXPECT_EQ(facts.lang, "svelte");
  ASSERT_EQ(facts.symbols.size(), 1u);
  EXPECT_EQ(facts.symbols[0].kind, graph::SymbolKind::Module);
  EXPECT_EQ(facts.symbols[0].id, symbol::SymbolId::global("svelte", {symbol::Descriptor::namespace_("src"),
                                                                    symbol::Descriptor::namespace_("lib"),
                                                                    symbol::Descriptor::namespace_("Card")}));
  EXPECT_TRUE(facts.references.empty());
  EXPECT_TRUE(facts.bindings.empty());
  ASSERT_EQ(facts.scopes.size(), 1u);
  EXPECT_EQ(facts.scopes[0].span, (graph::ByteSpan{0, source.size()}));
}

TEST(Svelte, ScriptsAreMergedOntoTheComponent) {
  const std::string source =
      "<script context=\"module\">\n"
      "  export function load() { return fetch(); }\n"
      "</script>\n"
      "\n"
      "<script lang=\"ts\">\n"
      "  import Child from './Child.svelte';\n"
      "  let count: number = 0;\n"
      "  function bump(step) { if (step) { count += step; } }\n"
      "</script>\n"
      "<button on:click={bump}>{count}</button>\n";
  FileFacts facts = extract_svelte(source);

  Rows symbols;
  for (const graph::Symbol& symbol : facts.symbols) symbols.push_back(symbol.name + "@" + std::to_string(symbol.line));
  EXPECT_EQ(symbols, (Rows{"load@2", "count@7", "bump@8", "Card@1"}));
  const graph::Symbol& bump = facts.symbols[2];
  EXPECT_EQ(bump.span.start, at(source, "function bump"));
  EXPECT_EQ(bump.file, "src/lib/Card.svelte");
  EXPECT_EQ(bump.id.as_global()->lang, "svelte");

  // Scopes: the component's, then each script's root (under 0) with its own scopes after it.
  const std::uint64_t first_raw = at(source, ">\n  export") + 1;
  const std::uint64_t second_raw = at(source, ">\n  import") + 1;
  ASSERT_EQ(facts.scopes.size(), 6u);
  EXPECT_EQ(facts.scopes[1].parent, 0u);
  EXPECT_EQ(facts.scopes[1].span, (graph::ByteSpan{first_raw, at(source, "</script>")}));
  EXPECT_EQ(facts.scopes[2].parent, 1u);
  EXPECT_EQ(facts.scopes[3].parent, 0u);
  EXPECT_EQ(facts.scopes[3].span, (graph::ByteSpan{second_raw, at(source, "</script>", second_raw)}));
  EXPECT_EQ(facts.scopes[4].parent, 3u);
  EXPECT_EQ(facts.scopes[4].span.start, bump.span.start);
  EXPECT_EQ(facts.scopes[5].parent, 4u);

  // A reference keeps the component's line and column; its scope index is re-based.
  Rows refs;
  for (const graph::Reference& ref : facts.references) {
    refs.push_back(std::string(graph::name_of(ref.role)) + " " + ref.name + " " + std::to_string(ref.occ.line) + ":" +
                   std::to_string(ref.occ.col) + " s" + std::to_string(ref.scope.value_or(99)));
  }
  EXPECT_EQ(refs, (Rows{"Call fetch 2:34 s2", "Import Child 6:9 s3", "Read step 8:28 s4", "Read step 8:45 s5",
                        "Write count 8:36 s5"}));
  for (const graph::Reference& ref : facts.references) {
    EXPECT_EQ(source.compare(ref.occ.byte, ref.name.size(), ref.name), 0) << ref.name;
  }

  // Every binding's scope is re-based, Definition bindings (scope 0 of their script) included.
  Rows bindings;
  for (const graph::Binding& binding : facts.bindings) {
    bindings.push_back(std::string(graph::name_of(binding.kind)) + " " + binding.name + " s" +
                       std::to_string(binding.scope));
    if (binding.kind != graph::BindingKind::Definition) {
      EXPECT_EQ(source.compare(binding.intro, binding.name.size(), binding.name), 0) << binding.name;
    }
  }
  EXPECT_EQ(bindings, (Rows{"Definition load s1", "Local count s3", "Param step s4", "Definition count s3",
                            "Definition bump s3", "Import Child s3"}));
}

// The first line of a script: the column counts from the component's line start.
TEST(Svelte, ColumnsOnTheScriptsFirstLine) {
  const std::string source = "<p>x</p><script>run();</script>";
  FileFacts facts = extract_svelte(source);
  ASSERT_EQ(facts.references.size(), 1u);
  EXPECT_EQ(facts.references[0].occ.line, 1u);
  EXPECT_EQ(facts.references[0].occ.col, at(source, "run"));
}

TEST(Svelte, EmptyInvalidAndNestedScriptsStayInsideTheFile) {
  const std::string source =
      "<script></script>\n"
      "<script>let broken = '\xff\xfe';</script>\n"
      "{#if shown}<script>show();</script>{/if}\n"
      "<script>\n"
      "  knex.raw('select * from users');\n"
      "</script>";
  FileFacts facts = extract_svelte(source);  // validated by the driver
  Rows calls;
  for (const graph::Reference& ref : facts.references) {
    EXPECT_NE(ref.role, graph::RefRole::TypeRef) << "no SQL binding in Svelte";
    if (ref.role == graph::RefRole::Call) calls.push_back(ref.name);
    EXPECT_LT(ref.occ.byte, source.size());
  }
  EXPECT_EQ(calls, (Rows{"show", "raw"}));
  // The empty script and the invalid one each contribute an empty root scope at their start.
  const std::uint64_t invalid_raw = at(source, "let broken");
  ASSERT_EQ(facts.scopes.size(), 5u);
  EXPECT_EQ(facts.scopes[1].span, (graph::ByteSpan{8, 8}));
  EXPECT_EQ(facts.scopes[2].span, (graph::ByteSpan{invalid_raw, invalid_raw}));
  for (const graph::Scope& scope : facts.scopes) EXPECT_LE(scope.span.end, source.size());
  EXPECT_EQ(facts.symbols.size(), 1u);  // `broken` was never read
}

// The svelte grammar keeps its open tags in a scanner state of bounded size: markup nested
// much deeper than a thousand levels no longer parses into elements (and takes quadratic time),
// so the deep case is the script's own text.
TEST(Svelte, DeepScriptsAndNestedMarkup) {
  constexpr std::size_t kMarkupDepth = 1000;
  constexpr std::size_t kScriptDepth = 1'000'000;
  std::string source;
  for (std::size_t i = 0; i < kMarkupDepth; ++i) source += "<b>";
  source += "<script>const v = " + std::string(kScriptDepth, '[') + "deep()" + std::string(kScriptDepth, ']') +
            ";</script>";
  for (std::size_t i = 0; i < kMarkupDepth; ++i) source += "</b>";
  Result<FileFacts> facts = extract_file_with_bindings(Language::Svelte, source, "Deep.svelte", BindingRules{});
  ASSERT_TRUE(facts) << facts.error().text();
  ASSERT_EQ(facts->references.size(), 1u);
  EXPECT_EQ(facts->references[0].occ.byte, source.find("deep"));
}

}  // namespace
}  // namespace vornik::extract
