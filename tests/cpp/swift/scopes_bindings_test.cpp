// Swift scopes and local bindings through the driver: which nodes open scopes and which of their
// parts the scope walk skips, parameters with type names, locals only in function or block
// scopes, and the order the binding pass gives.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using graph::BindingKind;
using front_end_testing::offset_of;
using front_end_testing::binding_rows;
using front_end_testing::Rows;
using front_end_testing::scope_rows;

graph::FileFacts extract(std::string_view source) { return front_end_testing::extract(Language::Swift, source, "A.swift"); }

TEST(SwiftScopes, TypesFunctionsClosuresAndStatementLists) {
  const std::string source =
      "struct S { func m() { if ok { run() } } }\n"
      "func noop() {}\n"
      "let c = { (x: Int) in x }\n"
      "protocol P { func p() }\n"
      "func f(a: Int = { 1 }()) { let g = { $0 } }\n";
  const graph::FileFacts facts = extract(source);
  const std::string len = std::to_string(source.size());
  const auto span = [&](std::string_view from, std::string_view to, int nth = 0) {
    const std::uint64_t start = offset_of(source, from, nth);
    return "[" + std::to_string(start) + "," + std::to_string(source.find(to, start) + to.size()) + ")";
  };
  EXPECT_EQ(scope_rows(facts),
            (Rows{"0 Module [0," + len + ") -",
                  // A function's own statement list opens no Block; an if body does.
                  "1 Type " + span("struct S", "} } }") + " 0", "2 Function " + span("func m", "} }") + " 1",
                  "3 Block " + span("run()", "run()") + " 2",
                  // Without statements a function has its scope alone.
                  "4 Function " + span("func noop", "{}") + " 0",
                  // A closure's statements open a Block inside its Function.
                  "5 Function " + span("{ (x", "x }") + " 0", "6 Block [" + std::to_string(offset_of(source, "x }")) + "," +
                      std::to_string(offset_of(source, "x }") + 1) + ") 5",
                  "7 Type " + span("protocol P", "p() }") + " 0",
                  // The default value's closure is not walked; the body's closure is.
                  "8 Function " + span("func f", "$0 } }") + " 0", "9 Function " + span("{ $0", "$0 }") + " 8",
                  "10 Block [" + std::to_string(offset_of(source, "$0 }")) + "," + std::to_string(offset_of(source, "$0 }") + 2) +
                      ") 9"}));
}

TEST(SwiftBindings, ParametersCarryTheirTypeName) {
  const std::string source =
      "func f(a: [Int], b: Foo.Bar<T>?, c: String?, width w: Int) {\n"
      "  items.map { (x: Int) in x * 2 }\n"
      "  func inner(d: Double) {}\n"
      "}\n";
  const graph::FileFacts facts = extract(source);
  EXPECT_EQ(binding_rows(facts, BindingKind::Param),
            (Rows{"Param a@7 s1 :[Int]", "Param b@17 s1 :Bar", "Param c@33 s1 :String?", "Param w@51 s1 :Int",
                  "Param x@76 s2", "Param d@108 s4 :Double"}));
  // The nested function's scope lies in the outer function's.
  EXPECT_EQ(facts.scopes[4].parent, 1u);
}

TEST(SwiftBindings, LocalsOnlyInsideFunctionsAndBlocks) {
  const std::string source =
      "let top: Int = 0\n"
      "for item in items { }\n"
      "class K { let member: Int = 0 }\n"
      "func f() {\n"
      "  let n: Int = 0\n"
      "  var list: Array<String> = []\n"
      "  for item in items { let inner = item }\n"
      "  let (a, b) = t\n"
      "}\n";
  const graph::FileFacts facts = extract(source);
  EXPECT_EQ(binding_rows(facts, BindingKind::Local),
            (Rows{"Local n@88 s2 :Int", "Local list@105 s2 :Array", "Local item@136 s2", "Local inner@156 s3"}));
}

// The binding pass takes all of a function's parameters when it reaches the function, even one
// that stands deeper in it than its other bindings.
TEST(SwiftBindings, FollowTheBindingPassOrder) {
  const std::string source =
      "func f(p: Int) {\n"
      "  let n = 0\n"
      "  struct S { subscript(i: Index) -> Int { 0 } }\n"
      "  let m = { (q: Int) in q }\n"
      "}\n";
  Rows names;
  for (const graph::Binding& binding : extract(source).bindings) names.push_back(binding.name);
  EXPECT_EQ(names, (Rows{"p", "i", "n", "m", "q", "f"}));
}

}  // namespace
}  // namespace vornik::extract
