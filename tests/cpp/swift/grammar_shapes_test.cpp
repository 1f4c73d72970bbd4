// Swift read by tree-sitter-swift 0.7.4 (grammars/Cargo.toml) and its patches: recovery after a
// `#_sourceLocation` default keeps the methods that follow (0.7.3 lost them), a file that ends in
// a compiler directive is read without the scanner going past its keyword
// (grammars/patches/tree-sitter-swift/02), a call whose function the grammar reads as an operator
// expression (`call(x + y.f, ())`) still names its callee, `fallthrough` stands anywhere in a case
// and `copy.x` names a variable while `unsafe` and a blank are the operator (patch 03, parse tables
// generated again).
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"
#include "graph/types.hpp"

namespace vornik::extract {
namespace {

using namespace std::string_view_literals;
using front_end_testing::refs_of;
using front_end_testing::Rows;
using front_end_testing::symbol_id_rows;
using graph::RefRole;

graph::FileFacts extract(std::string_view source) {
  return front_end_testing::extract(Language::Swift, source, "A.swift");
}

TEST(SwiftGrammarShapes, MethodsAfterASourceLocationDefaultStay) {
  const graph::FileFacts facts = extract(
      "struct DefaultAsFlagTests {\n"
      "  func impl(\n"
      "    sourceLocation: SourceLocation = #_sourceLocation\n"
      "  ) throws {\n"
      "    check(optionValue)\n"
      "  }\n"
      "  @Test func third() throws {\n"
      "    expectParse([\"--\", \"--option\"]) { cmd in\n"
      "    }\n"
      "  }\n"
      "  @Test func fourth() throws {\n"
      "    expectParse([\"--\"]) { cmd in\n"
      "    }\n"
      "  }\n"
      "}\n");
  EXPECT_EQ(symbol_id_rows(facts),
            (Rows{"Struct DefaultAsFlagTests Internal vornik . . . A/DefaultAsFlagTests#",
                  "Method impl Internal vornik . . . A/DefaultAsFlagTests#impl().",
                  "Method third Internal vornik . . . A/DefaultAsFlagTests#third().",
                  "Method fourth Internal vornik . . . A/DefaultAsFlagTests#fourth().", "Module A Public vornik . . . A/"}));
}

// The hostile input swift-eof-directive.swift and its kin: a directive keyword that the input ends
// in, or that a NUL follows. Under a build with the grammars sanitized the unpatched scanner reads
// past the end of the keyword's string here.
TEST(SwiftGrammarShapes, ADirectiveAtTheEndOfTheFile) {
  const Rows before{"Function before Internal vornik . . . A/before().", "Module A Public vornik . . . A/"};
  for (std::string_view directive : {"#if"sv, "#else"sv, "#elseif"sv, "#endif"sv, "#if\0"sv, "#endif\0x"sv}) {
    const std::string source = "func before() {}\n" + std::string(directive);
    EXPECT_EQ(symbol_id_rows(extract(source)), before) << directive;
  }
  EXPECT_EQ(symbol_id_rows(extract("#if os(Linux)\nfunc before() {}\n#endif")), before);
}

// The shared regression input swift_call_after_operator.swift: 0.7.4 reads `x + y.f()` as
// call(x + y.f, ()) and `!a.f(b)` as call(!a.f, (b)), so the call query matched only `prefix`.
TEST(SwiftGrammarShapes, ACallAfterAnOperatorNamesItsCallee) {
  const graph::FileFacts facts = extract(
      "func f() {\n"
      "    let s = key.prefix(1) + key.dropFirst()\n"
      "    let t = a || !b.contains(c)\n"
      "    let u = \"_\" + ctx.joined(separator: \"_\")\n"
      "    let v = !a.isDisjoint(with: b)\n"
      "}\n");
  EXPECT_EQ(refs_of(facts, RefRole::Call), (Rows{"prefix@27 q=key", "dropFirst@43 q=key", "contains@75 q=b",
                                                "joined@109 q=ctx", "isDisjoint@147 q=a"}));
}

// The rightmost operand through nested operators, read as the call rules read a plain name or a
// member after '.'; a prefix '.' is an implicit member and names no callee.
TEST(SwiftGrammarShapes, TheCalleeIsTheRightmostOperands) {
  const graph::FileFacts facts = extract(
      "func f() {\n"
      "  let a = try x + y.tryPlus()\n"
      "  let b = opt ?? self.ext.flatMap { $0 }\n"
      "  let c = flag ? one : other.pick { $0 }\n"
      "  let d = !self.isOn()\n"
      "  let e = x + plain()\n"
      "  let g = .success(x)\n"
      "  let h = -a.b.chain()\n"
      "  let i = await x || y.awaited()\n"
      "  let j = x < y.compared()\n"
      "}\n");
  EXPECT_EQ(refs_of(facts, RefRole::Call),
            (Rows{"tryPlus@31 q=y", "flatMap@67", "pick@111 q=other", "isOn@139 self", "plain@160", "chain@205",
                  "awaited@236 q=y", "compared@262 q=y"}));
}

// The shared regression input swift_if_in_switch_case.swift: `fallthrough` inside `#if` ...
// `#endif` in a case made the whole file one ERROR, with only the Module symbol left.
TEST(SwiftGrammarShapes, FallthroughInsideADirectiveInACase) {
  const graph::FileFacts facts = extract(
      "final class C {\n"
      "    func a(_ option: Int) throws -> Int {\n"
      "        switch option {\n"
      "        case 1:\n"
      "            #if os(Windows)\n"
      "            fallthrough\n"
      "            #else\n"
      "            return 2\n"
      "            #endif\n"
      "        default:\n"
      "            return 3\n"
      "        }\n"
      "    }\n"
      "    func b() -> Int { return 1 }\n"
      "}\n"
      "final class D {\n"
      "    func c() -> Int { return 1 }\n"
      "}\n");
  EXPECT_EQ(symbol_id_rows(facts),
            (Rows{"Class C Internal vornik . . . A/C#", "Method a Internal vornik . . . A/C#a().",
                  "Method b Internal vornik . . . A/C#b().", "Class D Internal vornik . . . A/D#",
                  "Method c Internal vornik . . . A/D#c().", "Module A Public vornik . . . A/"}));
  // `fallthrough` is a statement, never a read of a variable of that name.
  const graph::FileFacts nested = extract(
      "func f() {\n  switch x {\n  case 1:\n    if ready { fallthrough }\n    bar()\n  case 2:\n    fallthrough\n"
      "  default:\n    break\n  }\n}\n");
  EXPECT_EQ(front_end_testing::names_of(nested, RefRole::Read), (Rows{"ready"}));
}

// 0.7.4 made `copy` and `unsafe` operators that are also names; before `.` they are the names.
TEST(SwiftGrammarShapes, CopyAndUnsafeBeforeADotAreVariables) {
  const graph::FileFacts facts = extract(
      "func f() {\n"
      "  var copy = self\n"
      "  copy.arguments.append(contentsOf: nodes)\n"
      "  while let next = copy.readInteger(as: UInt8.self) {}\n"
      "  unsafe.check()\n"
      "  unsafe setenv(a, b)\n"
      "}\n");
  EXPECT_EQ(refs_of(facts, RefRole::Call),
            (Rows{"append@46", "readInteger@96 q=copy", "check@136 q=unsafe", "setenv@153"}));
}

// The shared regression input swift_unsafe_operand.swift (reduced from real Swift code): `unsafe`
// and a blank are the operator, so `&f(x)` and `.init(p)` are its operand and read as they do
// alone. Where the next token touches `unsafe`, or no operand follows, it is a name, kept without
// the blanks its token takes; `copy` before a blank stays a name, as the compiler reads it.
TEST(SwiftGrammarShapes, UnsafeAndABlankAreTheOperator) {
  const graph::FileFacts facts = extract(
      "func f() -> Int {\n"
      "  return unsafe &_unsafeAddressOfElement(uncheckedOffset: index).pointee\n"
      "}\n"
      "func g() -> Foo {\n"
      "  unsafe .init(_pointer)\n"
      "  unsafe\t.run()\n"
      "}\n"
      "func h() {\n"
      "  unsafe(x)\n"
      "  if unsafe { done() }\n"
      "  unsafe = unsafe.next()\n"
      "  copy .init(3)\n"
      "}\n");
  EXPECT_EQ(refs_of(facts, RefRole::Call), (Rows{"_unsafeAddressOfElement@35", "unsafe@167", "done@191",
                                                  "next@218 q=unsafe", "init@233 q=copy"}));
  EXPECT_EQ(front_end_testing::names_of(facts, RefRole::Read),
            (Rows{"_unsafeAddressOfElement", "index", "init", "_pointer", "run", "unsafe", "unsafe", "copy"}));
  EXPECT_EQ(front_end_testing::names_of(facts, RefRole::Write), (Rows{"unsafe"}));
}

}  // namespace
}  // namespace vornik::extract
