#include <gtest/gtest.h>

#include "extract/dispatch.hpp"
#include "extract/support.hpp"

namespace vornik::extract {
namespace {

Symbol function_symbol(std::string name, std::uint64_t start, std::string signature = "") {
  Symbol symbol;
  symbol.id = symbol::SymbolId::global("python", {Descriptor::namespace_("m"), Descriptor::term(name)});
  symbol.name = std::move(name);
  symbol.kind = SymbolKind::Function;
  symbol.file = "m.py";
  symbol.line = 1;
  symbol.span = {start, start + 2};
  symbol.signature = std::move(signature);
  return symbol;
}

graph::FileFacts facts_with(std::vector<Symbol> symbols) {
  graph::FileFacts facts;
  facts.file = "m.py";
  facts.lang = "python";
  facts.scopes = {Scope{std::nullopt, {0, 20}, graph::ScopeKind::Module}};
  facts.bindings = definition_bindings(symbols);
  facts.symbols = std::move(symbols);
  return facts;
}

const std::string kSource(20, ' ');

TEST(NormalizeAndValidate, KeepsTheFirstSymbolOfEachIdentifierInOrder) {
  graph::FileFacts facts = facts_with({function_symbol("a", 0, "first"), function_symbol("b", 3),
                                       function_symbol("a", 6, "second"), function_symbol("c", 9)});
  Result<graph::FileFacts> result = normalize_and_validate(facts, Language::Python, kSource, "m.py");
  ASSERT_TRUE(result) << result.error().text();
  ASSERT_EQ(result->symbols.size(), 3u);
  EXPECT_EQ(result->symbols[0].signature, "first");
  EXPECT_EQ(result->symbols[1].name, "b");
  EXPECT_EQ(result->symbols[2].name, "c");
  // Only symbols change: both definition bindings of "a" stay and name the kept symbol.
  EXPECT_EQ(result->bindings, facts.bindings);
  EXPECT_EQ(result->bindings[2].target, graph::BindingTarget::definition(result->symbols[0].id));
}

TEST(NormalizeAndValidate, ReplacesFaultyFactsByTheError) {
  graph::FileFacts beyond = facts_with({function_symbol("a", 19)});
  Result<graph::FileFacts> result = normalize_and_validate(beyond, Language::Python, kSource, "m.py");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "malformed file facts for `m.py`: symbol 0 span is outside source");

  Result<graph::FileFacts> elsewhere = normalize_and_validate(facts_with({}), Language::Python, kSource, "n.py");
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().detail(), "facts file `m.py` does not match expected file `n.py`");

  Result<graph::FileFacts> other_language = normalize_and_validate(facts_with({}), Language::Sql, kSource, "m.py");
  ASSERT_FALSE(other_language);
  EXPECT_EQ(other_language.error().detail(), "facts language `python` does not match expected language `sql`");
}

TEST(ExtractFileWithBindings, ServesEveryLanguage) {
  for (const Language lang : Language::all()) {
    const std::string path = "a." + std::string(lang.extensions().front());
    Result<graph::FileFacts> result = extract_file_with_bindings(lang, "", path, BindingRules::with_defaults());
    ASSERT_TRUE(result) << path << ": " << result.error().text();
    EXPECT_EQ(result->lang, lang.as_str());
  }
}

}  // namespace
}  // namespace vornik::extract
