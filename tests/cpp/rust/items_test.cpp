// Rust items: module paths, item and member symbols, visibility, signatures, entry points.
#include "extract/rust/passes.hpp"
#include "rust/rust_facts.hpp"

namespace vornik::extract::rust_testing {
namespace {

using graph::EntryPoint;
using graph::Visibility;

struct NamespaceCase {
  std::string name;
  std::string path;
  std::vector<std::string> expected;
};
class RustNamespaces : public ::testing::TestWithParam<NamespaceCase> {};

// rust_namespaces turns a file path into module segments.
TEST_P(RustNamespaces, ComeFromThePath) { EXPECT_EQ(rust::rust_namespaces(GetParam().path), GetParam().expected); }

// Per these cases, `src/` is dropped only as the first segment and empty segments are skipped.
// `mod.rs` names its directory, and a lowercase `.rs` is cut from the last segment. lib.rs,
// main.rs and mod.rs at the top of `src` give no segments, but `src/bin/main.rs` keeps "main".
INSTANTIATE_TEST_SUITE_P(
    Cases, RustNamespaces,
    ::testing::Values(NamespaceCase{"src_lib", "src/lib.rs", {}}, NamespaceCase{"src_main", "src/main.rs", {}},
                      NamespaceCase{"bare_lib", "lib.rs", {}}, NamespaceCase{"src_mod", "src/mod.rs", {}},
                      NamespaceCase{"nested_mod", "src/net/mod.rs", {"net"}},
                      NamespaceCase{"nested_file", "src/net/tcp.rs", {"net", "tcp"}},
                      NamespaceCase{"bin_main_stays", "src/bin/main.rs", {"bin", "main"}},
                      NamespaceCase{"only_leading_src", "crates/x/src/y.rs", {"crates", "x", "src", "y"}},
                      NamespaceCase{"empty_parts", "a//b.rs", {"a", "b"}},
                      NamespaceCase{"capital_extension_kept", "src/Big.RS", {"Big.RS"}},
                      NamespaceCase{"lib_mod", "lib/mod.rs", {}}),
    [](const auto& info) { return info.param.name; });

constexpr std::string_view kItems = R"(use std::fmt;
pub fn run(a: u8) -> u8 { a }
pub(crate) struct Point { pub x: u8, y: u8 }
struct Pair(u8, u8);
struct Unit;
enum Shape { Circle, Square(u8), Rect { w: u8 } }
pub trait Draw: Clone { const SIDES: u8; fn draw(&self); fn area(&self) -> u8 { 0 } type Out; }
impl<T> Stack<T> { pub fn push(&self) {} pub(super) const CAP: usize = 4; type X = u8; }
impl fmt::Display for Point {}
impl <T> { fn orphan() {} }
type Alias = Point;
const LIMIT: u8 = 3;
static mut COUNT: u8 = 0;
pub mod inner { pub fn hidden() {} }
mod declared;
union Bits { a: u8 }
extern "C" { fn ext(); }
macro_rules! mac { () => {} }
)";

TEST(RustItems, SymbolsInSourceOrderWithMembers) {
  // The namespaces `geo/shapes` prefix every descriptor. Descriptors end in `#` for types, `().`
  // for functions and methods, `.` for terms and `/` for modules. The file's own module symbol
  // comes last.
  const graph::FileFacts facts = extract(kItems, "src/geo/shapes.rs");
  const std::vector<std::string> expected = {
      "Function run vornik . . . geo/shapes/run().",
      "Struct Point vornik . . . geo/shapes/Point#",
      "Field x vornik . . . geo/shapes/Point#x.",
      "Field y vornik . . . geo/shapes/Point#y.",
      "Struct Pair vornik . . . geo/shapes/Pair#",  // tuple structs have no field symbols
      "Struct Unit vornik . . . geo/shapes/Unit#",
      "Enum Shape vornik . . . geo/shapes/Shape#",
      "Variant Circle vornik . . . geo/shapes/Shape#Circle.",
      "Variant Square vornik . . . geo/shapes/Shape#Square.",
      "Variant Rect vornik . . . geo/shapes/Shape#Rect.",
      "Trait Draw vornik . . . geo/shapes/Draw#",
      "Const SIDES vornik . . . geo/shapes/Draw#SIDES.",
      "Method draw vornik . . . geo/shapes/Draw#draw().",
      "Method area vornik . . . geo/shapes/Draw#area().",
      "Method push vornik . . . geo/shapes/Stack#push().",  // an inherent impl: members only
      "Const CAP vornik . . . geo/shapes/Stack#CAP.",
      "Method orphan vornik . . . geo/shapes/``#orphan().",  // a missing type names no owner
      "TypeAlias Alias vornik . . . geo/shapes/Alias#",
      "Const LIMIT vornik . . . geo/shapes/LIMIT.",
      "Static COUNT vornik . . . geo/shapes/COUNT.",
      "Module inner vornik . . . geo/shapes/inner/",  // its body is not walked
      "Module shapes vornik . . . geo/shapes/",
  };
  EXPECT_EQ(symbols_of(facts), expected);

  // Every symbol but the module has one Definition binding, in symbol order, in scope 0.
  std::vector<std::string> definitions;
  // Only Definition bindings are collected here; all of them must sit in the Module scope, index
  // 0.
  for (const graph::Binding& binding : facts.bindings) {
    if (binding.kind != graph::BindingKind::Definition) continue;
    EXPECT_EQ(binding.scope, 0u);
    definitions.push_back(binding.name);
  }
  // The module symbol has no Definition binding, so there is one fewer binding than symbols, and
  // the two lists line up index by index.
  ASSERT_EQ(definitions.size(), facts.symbols.size() - 1);
  for (std::size_t i = 0; i < definitions.size(); ++i) EXPECT_EQ(definitions[i], facts.symbols[i].name);
}

TEST(RustItems, VisibilitySpanLineAndSignature) {
  const graph::FileFacts facts = extract(kItems);
  // Looks up the first symbol with the name. On a miss it records a failure and returns the first
  // symbol so the reference it hands back is still valid.
  const auto find = [&](std::string_view name) -> const graph::Symbol& {
    for (const graph::Symbol& symbol : facts.symbols)
      if (symbol.name == name) return symbol;
    ADD_FAILURE() << name;
    return facts.symbols.front();
  };
  // `pub` maps to Public, `pub(crate)` and `pub(super)` to Internal, and no modifier to Private.
  // Enum variants count as Private, trait members as Public.
  EXPECT_EQ(find("run").visibility, Visibility::Public);
  EXPECT_EQ(find("Point").visibility, Visibility::Internal);
  EXPECT_EQ(find("x").visibility, Visibility::Public);
  EXPECT_EQ(find("y").visibility, Visibility::Private);
  EXPECT_EQ(find("Circle").visibility, Visibility::Private);
  EXPECT_EQ(find("draw").visibility, Visibility::Public);  // trait members: always public
  EXPECT_EQ(find("CAP").visibility, Visibility::Internal);
  EXPECT_EQ(find("Pair").visibility, Visibility::Private);

  const graph::Symbol& run = find("run");
  // The signature is the item's text up to its body, without the trailing space.
  EXPECT_EQ(run.signature, "pub fn run(a: u8) -> u8");
  EXPECT_EQ(run.line, 2u);
  EXPECT_EQ(run.span.start, offset_of(kItems, "pub fn run"));
  // The span ends just past the body: `{ a }` is 5 bytes long.
  EXPECT_EQ(run.span.end, offset_of(kItems, "{ a }") + 5);
  EXPECT_EQ(find("x").signature, "pub x: u8");
  EXPECT_EQ(find("Draw").signature, "pub trait Draw: Clone");
  // A member with no body keeps its `;` in the signature.
  EXPECT_EQ(find("SIDES").signature, "const SIDES: u8;");
  // The default path src/app.rs names the file's module symbol "app", and that symbol has an empty
  // signature.
  EXPECT_EQ(find("app").signature, "");
  EXPECT_EQ(facts.symbols.back().name, "app");  // default path src/app.rs
}

TEST(RustItems, ModuleSymbolIsNamedFromThePathWithoutNamespaces) {
  // src/lib.rs has no namespaces, so its module descriptor is just "lib/".
  EXPECT_EQ(symbols_of(extract("", "src/lib.rs")), std::vector<std::string>{"Module lib vornik . . . lib/"});
  EXPECT_EQ(symbols_of(extract("fn run() {}", "src/main.rs")),
            (std::vector<std::string>{"Function run vornik . . . run().", "Module main vornik . . . main/"}));
  // A mod.rs file's module is named after its directory. With empty source its span ends at 0.
  const graph::FileFacts facts = extract("", "src/net/mod.rs");
  ASSERT_EQ(facts.symbols.size(), 1u);
  EXPECT_EQ(facts.symbols[0].name, "net");
  EXPECT_EQ(facts.symbols[0].span.end, 0u);
}

TEST(RustItems, RepeatedMethodsKeepTheFirstSymbolAndBothBindings) {
  // Both impl blocks define S#new(). Only the first gets a symbol, so the two symbols are `new`
  // and the module `app`, while each `fn new` still gets its own Definition binding.
  constexpr std::string_view kSource = "impl S { fn new() {} }\nimpl S { fn new() {} }\n";
  const graph::FileFacts facts = extract(kSource);
  ASSERT_EQ(facts.symbols.size(), 2u);
  EXPECT_EQ(facts.symbols[0].span.start, offset_of(kSource, "fn new"));
  EXPECT_EQ(bindings_of(facts, {graph::BindingKind::Definition}),
            (std::vector<std::string>{at(kSource, "Definition new", "fn new", 0, " s0"),
                                      at(kSource, "Definition new", "fn new", 1, " s0")}));
}

// Returns the entry points of the first symbol with the given name, recording a failure if there
// is none.
std::vector<EntryPoint> entry_points_of(std::string_view source, std::string_view name) {
  const graph::FileFacts facts = extract(source);
  for (const graph::Symbol& symbol : facts.symbols)
    if (symbol.name == name) return symbol.entry_points;
  ADD_FAILURE() << name;
  return {};
}

TEST(RustItems, EntryPoints) {
  // `main` contributes EntryPoint::main first, then one http_route per route attribute, in
  // attribute order.
  EXPECT_EQ(entry_points_of("#[get(\"/a\")]\n#[post(\"/b\")]\nfn main() {}\n", "main"),
            (std::vector<EntryPoint>{EntryPoint::main(), EntryPoint::http_route("get"), EntryPoint::http_route("post")}));
  // A path-qualified attribute uses its last segment as the method. Unrelated attributes such as
  // derive add nothing.
  EXPECT_EQ(entry_points_of("#[actix_web::delete(\"/a\")]\n#[derive(Debug)]\npub async fn remove() {}\n", "remove"),
            std::vector<EntryPoint>{EntryPoint::http_route("delete")});
  // A comment between the attributes and the function hides them.
  EXPECT_EQ(entry_points_of("#[get(\"/a\")]\n// note\nfn handler() {}\n", "handler"), std::vector<EntryPoint>{});
  // main as an attribute is no route; GET is not get.
  EXPECT_EQ(entry_points_of("#[tokio::main]\n#[GET]\nasync fn start() {}\n", "start"), std::vector<EntryPoint>{});
  // Repeated route attributes are not merged.
  EXPECT_EQ(entry_points_of("#[get]\n#[get]\nfn twice() {}\n", "twice"),
            (std::vector<EntryPoint>{EntryPoint::http_route("get"), EntryPoint::http_route("get")}));
  // Only top-level functions have entry points.
  EXPECT_EQ(entry_points_of("impl S {\n  #[get(\"/\")]\n  fn main() {}\n}\n", "main"), std::vector<EntryPoint>{});
}

}  // namespace
}  // namespace vornik::extract::rust_testing
