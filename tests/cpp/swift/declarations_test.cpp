// Swift namespaces, symbols, kinds, visibility, signatures and entry points, through the driver.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::Rows;
using front_end_testing::symbol_id_rows;

// Forwards to the shared fixture for Swift. The path becomes the namespace part of every
// identifier, so Sources/Shop.swift gives the Sources/Shop/ prefix and a module named Shop.
graph::FileFacts extract(std::string_view source, std::string_view path = "App.swift") {
  return front_end_testing::extract(Language::Swift, source, path);
}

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
  // Rows come in the driver's order, with the Module last. `private(set)` narrows only the setter,
  // so `count` stays Internal and `total` stays Public. A stored `var` is Static, a `let` is
  // Const, enum cases are Const, an actor is a Class and a protocol is an Interface. The second
  // `init` and the second `run` add no row because only the first symbol of an identifier is kept,
  // which is why `run` reads Private from `fileprivate`. The nested `local`, the class `Local` and
  // the tuple pattern `(a, b)` give no symbols. Both `main`s carry the Main mark.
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
  // Parameters split over lines are joined with a single space. The class's signature runs up to
  // its body's brace and keeps the generic and `where` clauses. The Module comes last and has an
  // empty signature.
  EXPECT_EQ(signatures,
            (Rows{"func f(a: Int, b: Int) -> Int", "@discardableResult", "class Box<T>: Base where T: Equatable", ""}));
}

// Each binding's offset is its declaration's start, not its name's: `class` at 0 rather than `A`
// at 6. Each `init` sits at its keyword, 12 and 24, after the 10-byte first line, a 12-byte second
// line and the two-space indents. The Module gets no Definition binding.
TEST(SwiftSymbols, DefinitionBindingsLeaveOutTheModule) {
  const graph::FileFacts facts = extract("class A {\n  init() {}\n  init(x: Int) {}\n}\n", "A.swift");
  // Both initialisers bind their name; the driver kept only the first symbol of their identifier.
  EXPECT_EQ(front_end_testing::binding_rows(facts, graph::BindingKind::Definition),
            (Rows{"Definition A@0 s0", "Definition init@12 s0", "Definition init@24 s0"}));
  // The three symbols are A, the first init and the Module.
  EXPECT_EQ(facts.symbols.size(), 3u);
}

}  // namespace
}  // namespace vornik::extract
