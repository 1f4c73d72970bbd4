/*
 * Checks what the ECMAScript extractor reports for declarations: which grammar and language tag a
 * path selects, which statements become symbols, and each symbol's kind, visibility, span, line,
 * signature and descriptor chain. It also checks how file paths turn into namespaces and how
 * import specifiers lose their extension. Most tests run the fixture's extract on a small source
 * and compare symbol_rows, where the file's Module symbol always comes last. A few tests read
 * FileFacts fields directly, or call extract_ecmascript and the path helpers themselves.
 */
#include <gtest/gtest.h>

#include "ecma_fixture.hpp"
#include "extract/ecmascript/ecmascript.hpp"
#include "extract/frontends.hpp"
#include "symbol/id.hpp"

namespace vornik::extract {
namespace {

using ecma_testing::extract;
using ecma_testing::symbol_rows;
using graph::SymbolKind;
using graph::Visibility;
using symbol::Descriptor;
using symbol::SymbolId;
using Rows = std::vector<std::string>;

// Scans the symbols in order and returns the first one with this exact name and kind, or nullptr
// when none matches, so callers ASSERT_NE before dereferencing.
const graph::Symbol* find_symbol(const graph::FileFacts& facts, std::string_view name, SymbolKind kind) {
  for (const graph::Symbol& symbol : facts.symbols) {
    if (symbol.name == name && symbol.kind == kind) return &symbol;
  }
  return nullptr;
}

// JSX parses only with the tsx grammar: the call inside it is found there and nowhere else.
TEST(EcmaGrammar, IsChosenByTheLastFourBytesOfThePath) {
  const std::string source = "const el = <Panel title={load()} />;\n";
  struct Case {
    std::string path;
    bool tsx;
  };
  // Only a path ending in ".tsx" or ".jsx" gets the tsx grammar. The match is case-sensitive, so
  // "a.TSX" falls back, and the bare "tsx" lacks the dot. Every case passes Language::TypeScript,
  // so the path alone decides.
  for (const Case& c : {Case{"ui/a.tsx", true}, Case{"ui/a.jsx", true}, Case{"ui/a.ts", false}, Case{"ui/a.js", false},
                        Case{"ui/a.mjs", false}, Case{"ui/a.TSX", false}, Case{"a.svelte", false}, Case{"tsx", false}}) {
    // A null rules pointer means no query-binding rules, so the only Call reference that can
    // appear is load().
    Result<graph::FileFacts> facts = extract_ecmascript(source, c.path, Language::TypeScript, nullptr);
    ASSERT_TRUE(facts) << c.path;
    EXPECT_EQ(ecma_testing::names_of(*facts, graph::RefRole::Call) == Rows{"load"}, c.tsx) << c.path;
  }
}

TEST(EcmaGrammar, JavaScriptFilesCarryTheirOwnTag) {
  graph::FileFacts facts = extract("lib/util.cjs", "function helper() {}\n");
  EXPECT_EQ(facts.lang, "javascript");
  // One Function symbol plus the Module. The function's descriptor chain is the directory, then
  // the file name without ".cjs", then helper as a method descriptor.
  ASSERT_EQ(facts.symbols.size(), 2u);
  EXPECT_EQ(facts.symbols[0].id, SymbolId::global("javascript", {Descriptor::namespace_("lib"),
                                                                 Descriptor::namespace_("util"),
                                                                 Descriptor::method("helper")}));
  // ".jsx" shares the tsx grammar but keeps the javascript tag, so the grammar and the tag are
  // chosen apart.
  EXPECT_EQ(extract("app.jsx", "").lang, "javascript");
  EXPECT_EQ(extract("app.tsx", "").lang, "typescript");
}

TEST(EcmaDeclarations, ExportedFunctionSpansTheStatementAndSignsTheDeclaration) {
  const std::string source = "// lead\nexport function f(a) {\n  return a;\n}\nfunction g() {}\n";
  graph::FileFacts facts = extract("src/app/main.ts", source);
  // The exported f is Public and the unexported g is Private.
  EXPECT_EQ(symbol_rows(facts), (Rows{"Function f Public", "Function g Private", "Module main Public"}));
  const graph::Symbol& f = facts.symbols[0];
  EXPECT_EQ(f.id, SymbolId::global("typescript", {Descriptor::namespace_("src"), Descriptor::namespace_("app"),
                                                  Descriptor::namespace_("main"), Descriptor::method("f")}));
  // The span opens at "export", not at "function", and ends right after f's closing brace, before
  // the newline.
  EXPECT_EQ(f.span.start, source.find("export"));
  EXPECT_EQ(f.span.end, source.find("\nfunction g"));
  EXPECT_EQ(f.line, 2u);
  // The signature drops both "export" and the body, keeping the text through the parameter list.
  EXPECT_EQ(f.signature, "function f(a)");
  const graph::Symbol& module = facts.symbols.back();
  // The Module symbol's span reaches the end of the whole source.
  EXPECT_EQ(module.span.end, source.size());
}

TEST(EcmaDeclarations, CoverEveryDeclarationForm) {
  const std::string source =
      "export default function () {}\n"
      "export default class {}\n"
      "export const a = 1, b = 2;\n"
      "const { c } = obj, [d] = list;\n"
      "let e = 1;\n"
      "enum Color { Red, Green }\n"
      "function* gen() {}\n"
      "abstract class Shape {}\n"
      "type Pair = { x: number; 'y': number };\n"
      "type Either = A | B;\n"
      "interface I { a: string; m(): void; \"q\": number; [k: string]: any; }\n"
      "declare module \"m\" { export function hidden(): void; }\n"
      "namespace N { export const inner = 1; }\n"
      "function over(a: string): void;\n"
      "function outer() { const nested = 1; function local() {} }\n";
  graph::FileFacts facts = extract("d.ts", source);
  // Only named top-level declarations count. Anonymous default exports, destructuring, the
  // overload signature, declare module, namespace N and anything nested inside outer give nothing.
  // let gives the Const kind. The type literal yields its identifier field x but not the quoted
  // 'y', and the interface yields a and m but not its quoted member or its index signature.
  EXPECT_EQ(symbol_rows(facts),
            (Rows{"Const a Public", "Const b Public", "Const e Private", "Enum Color Private",
                  "Function gen Private", "Class Shape Private", "TypeAlias Pair Private", "Field x Public",
                  "TypeAlias Either Private", "Interface I Private", "Field a Public", "Method m Public",
                  "Function outer Private", "Module d Public"}));
  // One statement, two symbols: same span and the whole declaration as signature.
  EXPECT_EQ(facts.symbols[0].span, facts.symbols[1].span);
  // The signature is the whole statement with every declarator and the semicolon, but without
  // "export".
  EXPECT_EQ(facts.symbols[1].signature, "const a = 1, b = 2;");
  // The type literal's field ends in a term descriptor, like the interface field a below.
  EXPECT_EQ(facts.symbols[7].id.as_global()->descriptors.back(), Descriptor::term("x"));
  // Members nest under a type descriptor named after their owner, inside the file's namespace d.
  EXPECT_EQ(facts.symbols[10].id.as_global()->descriptors,
            (std::vector<Descriptor>{Descriptor::namespace_("d"), Descriptor::type("I"), Descriptor::term("a")}));
  EXPECT_EQ(facts.symbols[11].id.as_global()->descriptors.back(), Descriptor::method("m"));
}

// Two declarations of one identifier: the driver keeps the first, both Definition bindings stay.
TEST(EcmaDeclarations, RepeatedIdentifiersKeepTheFirstSymbol) {
  // var gives the Const kind, and only one symbol survives for the two statements.
  graph::FileFacts facts = extract("d.ts", "var e = 1;\nvar e = 2;\n");
  EXPECT_EQ(symbol_rows(facts), (Rows{"Const e Private", "Module d Public"}));
  std::size_t definitions = 0;
  for (const graph::Binding& binding : facts.bindings) {
    if (binding.kind != graph::BindingKind::Definition) continue;
    ++definitions;
    // Each Definition binding points at the single kept symbol, so the second declaration still
    // has its binding.
    EXPECT_EQ(binding.target.def, facts.symbols[0].id);
  }
  EXPECT_EQ(definitions, 2u);
}

TEST(EcmaDeclarations, ClassMethodsTakeTheirOwnVisibilityAndSpan) {
  const std::string source =
      "export class Store {\n"
      "  constructor() {}\n"
      "  private p() {}\n"
      "  protected q() {}\n"
      "  public r(): void { }\n"
      "  #s() {}\n"
      "  ['computed']() {}\n"
      "  field = 1;\n"
      "  abstract_sig(): void;\n"
      "}\n";
  graph::FileFacts facts = extract("store.ts", source);
  // Visibility comes from the modifier: no modifier or public gives Public, and the #s private
  // name also reads as Public. The computed member, the field and the bodiless signature yield no
  // symbols.
  EXPECT_EQ(symbol_rows(facts), (Rows{"Class Store Public", "Method constructor Public", "Method p Private",
                                      "Method q Protected", "Method r Public", "Method #s Public",
                                      "Module store Public"}));
  const graph::Symbol* r = find_symbol(facts, "r", SymbolKind::Method);
  ASSERT_NE(r, nullptr);
  // The modifier stays in the signature and also starts the span, so r begins at "public".
  EXPECT_EQ(r->signature, "public r(): void");
  EXPECT_EQ(r->span.start, source.find("public r"));
  EXPECT_EQ(r->line, 5u);
  EXPECT_EQ(r->id.as_global()->descriptors,
            (std::vector<Descriptor>{Descriptor::namespace_("store"), Descriptor::type("Store"), Descriptor::method("r")}));
}

// The initialiser of a destructuring declarator is not what the statement declares.
TEST(EcmaDeclarations, DestructuringDeclaresNoSymbolNamedAfterItsValue) {
  graph::FileFacts facts = extract("d.ts", "const { a } = source;\nconst [b] = items;\n");
  // Neither the destructured names a and b nor the initialisers source and items become symbols;
  // only the Module remains.
  EXPECT_EQ(symbol_rows(facts), (Rows{"Module d Public"}));
}

TEST(EcmaDeclarations, InvalidUtf8InADeclarationGivesTheReplacementSignature) {
  // The lone 0xff byte is not valid UTF-8. The name still comes out, but the whole signature text
  // is replaced.
  graph::FileFacts facts = extract("d.ts", "function run() { return '\xff'; }\n");
  ASSERT_EQ(facts.symbols.size(), 2u);
  EXPECT_EQ(facts.symbols[0].name, "run");
  EXPECT_EQ(facts.symbols[0].signature, "<invalid utf8>");
}

TEST(EcmaDeclarations, EmptyFileHasOnlyItsModule) {
  graph::FileFacts facts = extract("empty.ts", "");
  // An empty source still yields the Module symbol and one module scope of zero length at offset
  // 0, with no bindings.
  EXPECT_EQ(symbol_rows(facts), (Rows{"Module empty Public"}));
  EXPECT_TRUE(facts.bindings.empty());
  ASSERT_EQ(facts.scopes.size(), 1u);
  EXPECT_EQ(facts.scopes[0].span, (graph::ByteSpan{0, 0}));
}

TEST(EcmaPaths, NamespacesAndModuleSpecifiers) {
  using ecmascript::namespaces;
  using ecmascript::strip_module_extension;
  // namespaces splits on '/' and drops only the last extension, so "a.test.tsx" keeps ".test". It
  // skips empty segments from leading or doubled slashes, keeps "." and "..", and keeps names
  // without a dot. A path of slashes alone gives nothing.
  EXPECT_EQ(namespaces("src/app/main.ts"), (Rows{"src", "app", "main"}));
  EXPECT_EQ(namespaces("lib/a.test.tsx"), (Rows{"lib", "a.test"}));
  EXPECT_EQ(namespaces("/x//y.js"), (Rows{"x", "y"}));
  // The extension is dropped even when nothing precedes it, leaving an empty last segment.
  EXPECT_EQ(namespaces("dir/.ts"), (Rows{"dir", ""}));
  EXPECT_EQ(namespaces("./../Makefile"), (Rows{".", "..", "Makefile"}));
  EXPECT_TRUE(namespaces("//").empty());

  // strip_module_extension removes one lowercase script extension (".js", ".ts" and ".cjs" here)
  // from the end; ".json" and the uppercase ".TS" stay.
  EXPECT_EQ(strip_module_extension("./util.js"), "./util");
  EXPECT_EQ(strip_module_extension("./a.d.ts"), "./a.d");
  EXPECT_EQ(strip_module_extension("x.cjs"), "x");
  // A specifier that is only an extension comes back unchanged, unlike namespaces on "dir/.ts"
  // above.
  EXPECT_EQ(strip_module_extension(".ts"), ".ts");
  EXPECT_EQ(strip_module_extension("./data.json"), "./data.json");
  EXPECT_EQ(strip_module_extension("./a.TS"), "./a.TS");
}

}  // namespace
}  // namespace vornik::extract
