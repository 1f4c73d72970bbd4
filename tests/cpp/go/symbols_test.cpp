// Go namespaces, top-level symbols with their kinds, identifiers, visibility, signatures and
// entry points, and the module symbol.
#include "go/go_fixture.hpp"

namespace vornik::extract::go_testing {
namespace {

using graph::EntryPoint;
using graph::Symbol;
using symbol::Descriptor;

// One case: the file path, its source and the namespace names expected on the module symbol.
struct NamespaceCase {
  std::string name, path, source;
  std::vector<std::string> expected;
};

class GoNamespaces : public testing::TestWithParam<NamespaceCase> {};

TEST_P(GoNamespaces, ComeFromDirectoriesThenPackageThenFileName) {
  const NamespaceCase& c = GetParam();
  const graph::FileFacts facts = extract(c.source, c.path);
  // The module symbol is taken from the back of the list, where these files put it; the ASSERT
  // keeps back() off an empty vector.
  ASSERT_FALSE(facts.symbols.empty());
  const Symbol& module = facts.symbols.back();
  EXPECT_EQ(module.kind, graph::SymbolKind::Module);
  EXPECT_EQ(module.id.namespace_names(), c.expected);
}

// From these cases: a leading src directory is dropped once, and directories win over the package
// clause. With no directories the package clause is used, and with neither, the file name without
// .go. Empty path parts are dropped. A path of slashes only falls back to the package or, lacking
// one, the whole path less .go, so /x.go gives /x. Only a lower-case .go is stripped, and a bare
// .go stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoNamespaces,
    testing::Values(
        NamespaceCase{"src_dropped", "src/store/cache/lru.go", "package lru\n", {"store", "cache"}},
        NamespaceCase{"directory_beats_package", "cmd/tool/main.go", "package other\n", {"cmd", "tool"}},
        NamespaceCase{"src_main", "src/main.go", "package main\n", {"main"}},
        NamespaceCase{"package_without_directory", "server.go", "package api\n", {"api"}},
        NamespaceCase{"file_name_without_package", "tool.go", "func f() {}\n", {"tool"}},
        NamespaceCase{"src_dropped_once", "src/src/a/b.go", "package b\n", {"src", "a"}},
        NamespaceCase{"empty_parts_dropped", "a//b/c.go", "package c\n", {"a", "b"}},
        NamespaceCase{"only_slashes_use_whole_path", "/x.go", "", {"/x"}},
        NamespaceCase{"only_slashes_with_package", "//x.go", "package p\n", {"p"}},
        NamespaceCase{"bare_extension", ".go", "", {".go"}},
        NamespaceCase{"upper_case_extension_kept", "Tool.GO", "", {"Tool.GO"}}),
    [](const auto& info) { return info.param.name; });

// Line numbers in the expected symbols count from 1 at the package clause, which the literal
// starts with, so each blank line shifts them.
constexpr std::string_view kSymbols = R"(package store

var single = 1
var a, b int
var (
	x = 1
	y, _ = 2, 3
)
const (
	Limit = 10
	other
)
type Cache struct{ items map[string]int }
type Reader interface{ Read() }
type Size int
type Handler func(int) error
type Alias = Cache
type (
	Grouped struct{}
)
func (c *Cache) Get(key string) (int, bool) {
	helper := func() {}
	return 0, false
}
func (l *List[T]) Len() int { return 0 }
func (p *(Paren)) Odd() {}
func New() *Cache { return nil }
func generic[T any](v T) T { return v }
)";

// Gives one row per symbol: its SCIP identifier string, kind, visibility, 1-based line and
// signature.
std::string describe_symbol(const Symbol& symbol) {
  return symbol.id.to_scip_string() + " " + std::string(graph::name_of(symbol.kind)) + " " +
         std::string(graph::name_of(symbol.visibility)) + " line=" + std::to_string(symbol.line) + " sig=" +
         symbol.signature;
}

TEST(GoSymbols, TopLevelDeclarationsInSourceOrderThenTheModule) {
  // Under app/store/ the namespaces come from the directories, so neither the package name nor
  // cache appears in the identifiers.
  const graph::FileFacts facts = extract(kSymbols, "app/store/cache.go");
  std::vector<std::string> symbols;
  for (const Symbol& symbol : facts.symbols) symbols.push_back(describe_symbol(symbol));
  // Each name of a var or const spec, the blank one too, becomes its own symbol; const gives Const
  // and var gives Static. Struct and interface specs keep their kinds, while the other type specs,
  // alias or defined, become TypeAlias. Visibility follows the first letter, as the Public and
  // Internal columns show.
  const std::vector<std::string> expected = {
      "vornik . . . app/store/single. Static Internal line=3 sig=single = 1",
      // Both names of one var_spec take its span and signature.
      "vornik . . . app/store/a. Static Internal line=4 sig=a, b int",
      "vornik . . . app/store/b. Static Internal line=4 sig=a, b int",
      // A parenthesised group: var_specs under a var_spec_list.
      "vornik . . . app/store/x. Static Internal line=6 sig=x = 1",
      "vornik . . . app/store/y. Static Internal line=7 sig=y, _ = 2, 3",
      "vornik . . . app/store/_. Static Internal line=7 sig=y, _ = 2, 3",
      "vornik . . . app/store/Limit. Const Public line=10 sig=Limit = 10",
      "vornik . . . app/store/other. Const Internal line=11 sig=other",
      // A struct spec's signature stops at its brace.
      "vornik . . . app/store/Cache# Struct Public line=13 sig=Cache struct",
      "vornik . . . app/store/Reader# Interface Public line=14 sig=Reader interface",
      "vornik . . . app/store/Size# TypeAlias Public line=15 sig=Size int",
      "vornik . . . app/store/Handler# TypeAlias Public line=16 sig=Handler func(int) error",
      "vornik . . . app/store/Alias# TypeAlias Public line=17 sig=Alias = Cache",
      "vornik . . . app/store/Grouped# Struct Public line=19 sig=Grouped struct",
      // The owner comes through the receiver's pointer (and generic instantiation); a function
      // literal inside a body is no symbol.
      "vornik . . . app/store/Cache#Get(). Method Public line=21 sig=func (c *Cache) Get(key string) (int, bool)",
      "vornik . . . app/store/List#Len(). Method Public line=25 sig=func (l *List[T]) Len() int",
      // A parenthesised receiver type names no owner.
      "vornik . . . app/store/Odd(). Method Public line=26 sig=func (p *(Paren)) Odd()",
      "vornik . . . app/store/New(). Function Public line=27 sig=func New() *Cache",
      "vornik . . . app/store/generic(). Function Internal line=28 sig=func generic[T any](v T) T",
      "vornik . . . app/store/ Module Public line=1 sig=",
  };
  EXPECT_EQ(symbols, expected);

  // Index 14 skips the fourteen symbols listed before Get. Its span ends where the newline before
  // func (l begins, so the closing brace is its last byte.
  const Symbol& get = facts.symbols[14];
  EXPECT_EQ(get.span.start, offset_of(kSymbols, "func (c *Cache)"));
  EXPECT_EQ(get.span.end, offset_of(kSymbols, "func (l") - 1);
  const Symbol& module = facts.symbols.back();
  EXPECT_EQ(module.span.end, kSymbols.size());
}

// Bindings come as parameters and locals first, then definitions in source order, then imports;
// the module itself gets no definition binding. A variable's definition starts at its name, a
// function's at the func keyword.
TEST(GoSymbols, DefinitionBindingsFollowLocalsAndLeaveOutTheModule) {
  const std::string_view source = "package p\nimport \"fmt\"\nvar top = 1\nfunc run(arg int) {}\n";
  const graph::FileFacts facts = extract(source);
  std::vector<std::string> bindings;
  for (const graph::Binding& binding : facts.bindings) bindings.push_back(describe(binding));
  const std::vector<std::string> expected = {
      "Param arg@" + std::to_string(offset_of(source, "arg")) + " scope=1 type=int",
      "Definition top@" + std::to_string(offset_of(source, "top")) + " scope=0",
      "Definition run@" + std::to_string(offset_of(source, "func")) + " scope=0",
      "Import fmt@" + std::to_string(offset_of(source, "\"fmt\"")) + " scope=0",
  };
  EXPECT_EQ(bindings, expected);
  // The first definition, top, points at the first symbol, and the import target again carries an
  // empty path.
  EXPECT_EQ(facts.bindings[1].target, graph::BindingTarget::definition(facts.symbols[0].id));
  EXPECT_EQ(facts.bindings[3].target, graph::BindingTarget::import(""));
}

struct VisibilityCase {
  std::string name, declared;
  graph::Visibility expected;
};

class GoVisibility : public testing::TestWithParam<VisibilityCase> {};

TEST_P(GoVisibility, FollowsTheFirstCharacter) {
  const VisibilityCase& c = GetParam();
  const graph::FileFacts facts = extract("package p\nfunc " + c.declared + "() {}\n");
  // Each case holds one function, so the list is that function followed by the module.
  ASSERT_EQ(facts.symbols.size(), 2u);
  EXPECT_EQ(facts.symbols[0].name, c.declared);
  EXPECT_EQ(facts.symbols[0].visibility, c.expected);
}

// Upper case is judged per Unicode character, not per ASCII byte: Ä and Σ count as upper and make
// the name Public, while σ and a leading underscore do not.
INSTANTIATE_TEST_SUITE_P(Cases, GoVisibility,
                         testing::Values(VisibilityCase{"ascii_upper", "Run", graph::Visibility::Public},
                                         VisibilityCase{"ascii_lower", "run", graph::Visibility::Internal},
                                         VisibilityCase{"underscore", "_Run", graph::Visibility::Internal},
                                         VisibilityCase{"a_umlaut", "Äpfel", graph::Visibility::Public},
                                         VisibilityCase{"sigma", "Σum", graph::Visibility::Public},
                                         VisibilityCase{"lower_sigma", "σum", graph::Visibility::Internal}),
                         [](const auto& info) { return info.param.name; });

struct EntryCase {
  std::string name, path, source;
  std::vector<std::vector<EntryPoint>> expected;  // per symbol before the module
};

class GoEntryPoints : public testing::TestWithParam<EntryCase> {};

TEST_P(GoEntryPoints, MainInTheMainPackageAndServeHttpMethods) {
  const EntryCase& c = GetParam();
  const graph::FileFacts facts = extract(c.source, c.path);
  std::vector<std::vector<EntryPoint>> entry_points;
  // The condition i + 1 < size leaves out the module and stays correct when the list is empty,
  // where size - 1 would wrap around.
  for (std::size_t i = 0; i + 1 < facts.symbols.size(); ++i) entry_points.push_back(facts.symbols[i].entry_points);
  EXPECT_EQ(entry_points, c.expected);
}

// This is the entry point a ServeHTTP method is expected to carry.
const EntryPoint kServe = EntryPoint::http_route("ServeHTTP");

// main counts only as a function in package main, judged by the package clause: cmd/main.go in
// package tool gets none, nor does a method named main. Only a method spelled exactly ServeHTTP is
// an HTTP route; ServeHttp and a free ServeHTTP function are not.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoEntryPoints,
    testing::Values(
        EntryCase{"main_function", "src/main.go", "package main\nfunc main() {}\n", {{EntryPoint::main()}}},
        EntryCase{"main_of_other_package", "cmd/main.go", "package tool\nfunc main() {}\n", {{}}},
        EntryCase{"main_method", "m.go", "package main\nfunc (s S) main() {}\n", {{}}},
        EntryCase{"serve_http_method", "web/h.go",
                  "package web\nfunc (h *Handler) ServeHTTP(w W, r *R) {}\nfunc (h *Handler) ServeHttp() {}\n",
                  {{kServe}, {}}},
        EntryCase{"serve_http_function", "web/h.go", "package web\nfunc ServeHTTP() {}\n", {{}}}),
    [](const auto& info) { return info.param.name; });

// The identifier chains the directory namespaces, the receiver's type taken through its pointer,
// and the method, under the go scheme.
TEST(GoSymbols, ServeHttpMethodIdentifier) {
  const graph::FileFacts facts =
      extract("package web\nfunc (h *Handler) ServeHTTP(w W, r *R) {}\n", "app/handlers/user.go");
  ASSERT_EQ(facts.symbols.size(), 2u);
  const std::vector<Descriptor> expected = {Descriptor::namespace_("app"), Descriptor::namespace_("handlers"),
                                            Descriptor::type("Handler"), Descriptor::method("ServeHTTP")};
  EXPECT_EQ(facts.symbols[0].id, graph::SymbolId::global("go", expected));
  EXPECT_EQ(facts.symbols[0].kind, graph::SymbolKind::Method);
}

// A parenthesised receiver gives the method no owner, so its identifier equals that of the
// function Odd. Only the first symbol is kept, leaving it and the module.
TEST(GoSymbols, AMethodWithoutOwnerRepeatingAFunctionKeepsTheFirst) {
  const std::string_view source = "package p\nfunc Odd() {}\nfunc (p *(T)) Odd() {}\n";
  const graph::FileFacts facts = extract(source);
  ASSERT_EQ(facts.symbols.size(), 2u);
  EXPECT_EQ(facts.symbols[0].kind, graph::SymbolKind::Function);
  // Both definition bindings remain and name the kept identifier.
  std::size_t definitions = 0;
  for (const graph::Binding& binding : facts.bindings) {
    if (binding.kind != graph::BindingKind::Definition) continue;
    ++definitions;
    // Both definitions, the function's and the method's, point at the one identifier that was
    // kept.
    EXPECT_EQ(binding.target, graph::BindingTarget::definition(facts.symbols[0].id));
  }
  EXPECT_EQ(definitions, 2u);
}

// An empty file still yields the module symbol, with an empty span, and a single module scope.
TEST(GoSymbols, EmptyAndBrokenFilesGiveFacts) {
  const graph::FileFacts empty = extract("", "pkg/empty.go");
  ASSERT_EQ(empty.symbols.size(), 1u);
  EXPECT_EQ(empty.symbols[0].span.end, 0u);
  EXPECT_EQ(scopes_of(empty), (std::vector<std::string>{"Module 0..0 parent=-"}));

  // A file with syntax errors still yields facts, with the module symbol last.
  const graph::FileFacts broken = extract("package p\nfunc Run( {\nvar x = \nfunc Next() {}\n");
  EXPECT_FALSE(broken.symbols.empty());
  EXPECT_EQ(broken.symbols.back().kind, graph::SymbolKind::Module);

  // A stray byte that is not UTF-8 becomes an error node; texts holding it read as the
  // replacement text.
  const graph::FileFacts invalid = extract(std::string("package p\nfunc \xC3x(a int) {}\n"), "p/bad.go");
  // The byte \xC3 followed by x is not valid UTF-8, yet the function name x still comes through.
  // Only the signature, whose text spans the byte, reads as the replacement text.
  ASSERT_EQ(invalid.symbols.size(), 2u);
  EXPECT_EQ(invalid.symbols[0].name, "x");
  EXPECT_EQ(invalid.symbols[0].signature, "<invalid utf8>");
}

}  // namespace
}  // namespace vornik::extract::go_testing
