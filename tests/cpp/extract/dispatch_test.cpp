/*
 * These tests cover `normalize_and_validate` and `extract_file_with_bindings`. `function_symbol`
 * and `facts_with` build small Python facts for `m.py`: one module scope over bytes 0 to 20, and
 * definition bindings taken from the symbols. `kSource` is checked against those facts. The tests
 * check three things: duplicate symbols are dropped while bindings stay, a mismatched file,
 * language or out-of-range span gives a named error, and every language and a set of malformed
 * sources give facts without empty names.
 */
#include <gtest/gtest.h>

#include "extract/dispatch.hpp"
#include "extract/support.hpp"

namespace vornik::extract {

using graph::Binding;
using symbol::Descriptor;
using graph::Reference;
using graph::Scope;
using graph::Symbol;
using graph::SymbolKind;

namespace {

// The id depends only on `name`, so two symbols with the same name get equal ids, which the dedup
// test relies on. The span is always two bytes from `start`: a start of 19 gives {19, 21}.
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
  // The bindings are derived before the move on the next line takes the vector's contents into
  // `facts.symbols`.
  facts.bindings = definition_bindings(symbols);
  facts.symbols = std::move(symbols);
  return facts;
}

// Twenty spaces, the same length as the module scope {0, 20}, so any span ending past byte 20 lies
// outside the source.
const std::string kSource(20, ' ');

TEST(NormalizeAndValidate, KeepsTheFirstSymbolOfEachIdentifierInOrder) {
  // The two "a" symbols, at bytes 0 and 6, share one id. So only the first, signed "first", may
  // remain, and "b" and "c" keep their relative order.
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
  // This holds because the dropped "a" had the same id as the kept one, so its binding's target
  // needs no rewrite.
  EXPECT_EQ(result->bindings[2].target, graph::BindingTarget::definition(result->symbols[0].id));
}

TEST(NormalizeAndValidate, ReplacesFaultyFactsByTheError) {
  // The span {19, 21} ends one byte past the 20-byte source, and symbol 0 is named in the message.
  graph::FileFacts beyond = facts_with({function_symbol("a", 19)});
  Result<graph::FileFacts> result = normalize_and_validate(beyond, Language::Python, kSource, "m.py");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "malformed file facts for `m.py`: symbol 0 span is outside source");

  // `facts_with` always says `m.py`, so expecting `n.py` must fail on the file check.
  Result<graph::FileFacts> elsewhere = normalize_and_validate(facts_with({}), Language::Python, kSource, "n.py");
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().detail(), "facts file `m.py` does not match expected file `n.py`");

  // The facts say `python` while the caller expects Sql, which fails on the language check.
  Result<graph::FileFacts> other_language = normalize_and_validate(facts_with({}), Language::Sql, kSource, "m.py");
  ASSERT_FALSE(other_language);
  EXPECT_EQ(other_language.error().detail(), "facts language `python` does not match expected language `sql`");
}

TEST(ExtractFileWithBindings, ServesEveryLanguage) {
  for (const Language lang : Language::all()) {
    // Each language is tried with an empty source and a path built from its first listed
    // extension.
    const std::string path = "a." + std::string(lang.extensions().front());
    Result<graph::FileFacts> result = extract_file_with_bindings(lang, "", path, BindingRules::with_defaults());
    ASSERT_TRUE(result) << path << ": " << result.error().text();
    EXPECT_EQ(result->lang, lang.as_str());
  }
}

// Error recovery inserts zero-width MISSING names (`int = 3;` declares a MISSING identifier):
// no front end makes a symbol, binding or reference of one. Each source gave one in some front
// end before.
TEST(ExtractFileWithBindings, MissingNamesNameNothing) {
  struct Case {
    Language lang;
    std::string_view path, source;
  };
  // Each source comes from error recovery that produced a zero-width name in some front end; the
  // path extension matches the language.
  const Case cases[] = {
      {Language::C, "a.c", "int*; typedef int;\nvoid f(int ) { int = 2; }\nstatic\nint{}}\n({ { ( }} "},
      {Language::Cpp, "a.cpp", "int = 3;\nvoid f(int ) { int = 2; }\ntypedef\nstd; Text string "},
      {Language::CSharp, "a.cs", "class\n{},\n"},
      {Language::CSharp, "b.cs", "enum {enum}} (("},
      {Language::Java, "A.java", "class A { public static native in;\n} run "},
      {Language::Java, "B.java", "class B { Result get ( Param p , Extra . . . more ) { return null ; } }"},
      {Language::Kotlin, "a.kt", "var\n"},
      {Language::Kotlin, "b.kt", "class\n"},
      {Language::Kotlin, "c.kt", "val \n"},
      {Language::Scala, "a.scala", "class ;\n"},
      {Language::Scala, "b.scala", "val = val\nInt>\n"},
      {Language::Swift, "a.swift", "let\n"},
      {Language::Swift, "b.swift", "var= list ="},
      {Language::Lua, "a.lua", "=1=\nfunction ( ) end"},
      {Language::Luau, "a.luau", "=1="},
      {Language::Python, "a.py", ": if"},
      {Language::Ruby, "a.rb", "def =aaa "},
      {Language::Ruby, "b.rb", "def add(a, fi*\n, )"},
      {Language::Php, "a.php", "<?php\nclass A { public $; const = 1; }\n"},
      {Language::TypeScript, "a.ts", "c\n; const\n;module}\n( { ,\n)\nc1\na\n{\n{\n): e\n"},
      {Language::TypeScript, "b.ts", "void interface interfaceinterface void;interface} interface : : I :} } {:mvoid ;; "
                                     "voidvoid "},
      // Free Pascal's compiler/compinnr.pas: an enumeration value after ',' and an include directive.
      {Language::Pascal, "U.pas", "unit U;\ninterface\ntype\n  TIn = (in_none, in_lo = 1,\n{$i x86/cx86innr.inc}\n  );\n"
                                  "implementation\nend.\n"},
      {Language::Sql, "a.sql", "CREATE TABLE u(,L,Y n L,Y,e T,"},
      {Language::Dart, "lib/a.dart", "int get => 1;\nclass { }\nvoid f(int ) {}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Empty binding rules, unlike the default rules used in the previous test.
    Result<graph::FileFacts> facts = extract_file_with_bindings(c.lang, c.source, c.path, BindingRules{});
    ASSERT_TRUE(facts) << facts.error().text();
    // Requiring a symbol keeps the name loop from passing without checking anything.
    ASSERT_FALSE(facts->symbols.empty());
    for (const Symbol& symbol : facts->symbols) {
      // Module symbols are exempt from the name check; only the other kinds must have a name.
      if (symbol.kind != SymbolKind::Module) {
        EXPECT_NE(symbol.name, "") << symbol.id.to_scip_string();
      }
    }
    for (const Binding& binding : facts->bindings) EXPECT_NE(binding.name, "") << binding.intro;
    for (const Reference& ref : facts->references) EXPECT_NE(ref.name, "") << ref.occ.byte;
  }
}

}  // namespace
}  // namespace vornik::extract
