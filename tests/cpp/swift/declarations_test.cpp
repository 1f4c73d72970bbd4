// Swift namespaces, symbols, kinds, visibility, signatures and entry points, through the driver.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::Rows;
using front_end_testing::symbol_id_rows;

graph::FileFacts extract(std::string_view source, std::string_view path = "App.swift") {
  return front_end_testing::extract(Language::Swift, source, path);
}

struct NamespaceCase {
  std::string name, path, module_scip, module_name;
};
class SwiftNamespaces : public testing::TestWithParam<NamespaceCase> {};

// The Module symbol's identifier shows the namespaces the file ended up with.
TEST_P(SwiftNamespaces, ComeFromThePathWithTheLastPartCutBeforeItsLastDot) {
  const NamespaceCase& c = GetParam();
  const graph::FileFacts facts = extract("", c.path);
  ASSERT_EQ(facts.symbols.size(), 1u);
  EXPECT_EQ(facts.symbols.back().id.to_scip_string(), c.module_scip);
  EXPECT_EQ(facts.symbols.back().name, c.module_name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwiftNamespaces,
    testing::Values(NamespaceCase{"folders_stay", "Sources/App/Model.swift", "vornik . . . Sources/App/Model/",
                                  "Model"},
                    NamespaceCase{"last_dot_only", "Foo.test.swift", "vornik . . . `Foo.test`/", "Foo.test"},
                    NamespaceCase{"absolute", "/abs/x.swift", "vornik . . . abs/x/", "x"},
                    NamespaceCase{"empty_last_part", "dir/.swift", "vornik . . . dir/``/", ""},
                    NamespaceCase{"no_dot", "README", "vornik . . . README/", "README"},
                    NamespaceCase{"src_stays", "src//a.swift", "vornik . . . src/a/", "a"}),
    [](const auto& info) { return info.param.name; });

TEST(SwiftSymbols, TypesMembersAndTopLevelDeclarations) {
  const std::string source =
      "public class Shop: Base {\n"
      "  private(set) var count: Int = 0\n"
      "  public private(set) var total = 0\n"
      "  let id: String\n"
      "  init(id: String) { self.id = id }\n"
      "  init() { self.id = \"\" }\n"
      "  fileprivate func run(a: Int) { func local() {} }\n"
      "  open func run(s: String) {}\n"
      "  static func main() {}\n"
      "  struct Part { enum Kind { case small, large; case huge(Int) } }\n"
      "}\n"
      "extension Shop: Codable { func encode() {} }\n"
      "extension Outer.Inner { func f() {} }\n"
      "protocol Store { func load(id: Int) -> Shop; var size: Int { get }; associatedtype Item }\n"
      "actor Worker {}\n"
      "typealias Name = String\n"
      "let x = 1\n"
      "var y = 2\n"
      "let (a, b) = t\n"
      "func main() { class Local {} }\n";
  EXPECT_EQ(symbol_id_rows(extract(source, "Sources/Shop.swift")),
            (Rows{"Class Shop Public vornik . . . Sources/Shop/Shop#",
                  "Static count Internal vornik . . . Sources/Shop/Shop#count.",
                  "Static total Public vornik . . . Sources/Shop/Shop#total.",
                  "Const id Internal vornik . . . Sources/Shop/Shop#id.",
                  "Method init Internal vornik . . . Sources/Shop/Shop#init().",
                  "Method run Private vornik . . . Sources/Shop/Shop#run().",
                  "Method main Internal vornik . . . Sources/Shop/Shop#main(). Main",
                  "Struct Part Internal vornik . . . Sources/Shop/Shop#Part#",
                  "Enum Kind Internal vornik . . . Sources/Shop/Shop#Part#Kind#",
                  "Const small Internal vornik . . . Sources/Shop/Shop#Part#Kind#small.",
                  "Const huge Internal vornik . . . Sources/Shop/Shop#Part#Kind#huge.",
                  "Method encode Internal vornik . . . Sources/Shop/Shop#encode().",
                  "Method f Internal vornik . . . Sources/Shop/Outer#f().",
                  "Interface Store Internal vornik . . . Sources/Shop/Store#",
                  "Method load Internal vornik . . . Sources/Shop/Store#load().",
                  "Const size Internal vornik . . . Sources/Shop/Store#size.",
                  "Class Worker Internal vornik . . . Sources/Shop/Worker#",
                  "TypeAlias Name Internal vornik . . . Sources/Shop/Name#",
                  "Const x Internal vornik . . . Sources/Shop/x.",
                  "Static y Internal vornik . . . Sources/Shop/y.",
                  "Function main Internal vornik . . . Sources/Shop/main(). Main",
                  "Module Shop Public vornik . . . Sources/Shop/"}));
}

TEST(SwiftSymbols, Signatures) {
  const std::string source =
      "func f(a: Int,\n       b: Int) -> Int {\n  return a\n}\n"
      "@discardableResult\nfunc g() {}\n"
      "class Box<T>: Base where T: Equatable {\n}\n";
  Rows signatures;
  for (const graph::Symbol& symbol : extract(source).symbols) signatures.push_back(symbol.signature);
  EXPECT_EQ(signatures,
            (Rows{"func f(a: Int, b: Int) -> Int", "@discardableResult", "class Box<T>: Base where T: Equatable", ""}));
}

TEST(SwiftSymbols, DefinitionBindingsLeaveOutTheModule) {
  const graph::FileFacts facts = extract("class A {\n  init() {}\n  init(x: Int) {}\n}\n", "A.swift");
  // Both initialisers bind their name; the driver kept only the first symbol of their identifier.
  EXPECT_EQ(front_end_testing::binding_rows(facts, graph::BindingKind::Definition),
            (Rows{"Definition A@0 s0", "Definition init@12 s0", "Definition init@24 s0"}));
  EXPECT_EQ(facts.symbols.size(), 3u);
}

TEST(SwiftFrame, EmptyAndBrokenSources) {
  const graph::FileFacts empty = extract("", "Sources/Empty.swift");
  EXPECT_EQ(symbol_id_rows(empty), (Rows{"Module Empty Public vornik . . . Sources/Empty/"}));
  EXPECT_EQ(front_end_testing::scope_rows(empty), (Rows{"0 Module [0,0) -"}));
  EXPECT_TRUE(empty.references.empty());
  EXPECT_TRUE(empty.bindings.empty());
  EXPECT_EQ(empty.lang, "swift");

  for (std::string_view broken : {"class A { func f(a: Int", "func f() { let x = }", "}}}{{{ class",
                                  "import\nclass : { }", "func f(\xff\xfe: Int) {}"}) {
    SCOPED_TRACE(broken);
    EXPECT_FALSE(extract(broken, "B.swift").symbols.empty());
  }
}

// Error recovery can leave zero-width names at the very end; no prefix of a file may make facts
// that fail validation.
TEST(SwiftFrame, EveryPrefixOfAFileGivesValidFacts) {
  const std::string source =
      "import Foundation\npublic class A: B, C<D> {\n  private var y: [String: Int]? = nil\n"
      "  func main(args: [String]) -> Int {\n    let z = Foo(); for s in args { self.run(s) }\n"
      "    items.map { (p: Int) in p * 2 }; total = x + 1\n    return 0\n  }\n"
      "  enum K { case a, b }\n}\nextension A: P { init(q: Int) {} }\n";
  front_end_testing::expect_every_prefix_valid(Language::Swift, source, "A.swift");
}

}  // namespace
}  // namespace vornik::extract
