// Swift references through the driver: calls with self and receiver marks (checked against the
// queries they stand for), inheritance, imports, type references by context, reads and writes.
#include <gtest/gtest.h>

#include "extract/grammars.hpp"
#include "extract/support.hpp"
#include "extract/swift/passes.hpp"
#include "front_ends/call_queries.hpp"
#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::CallMark;
using graph::RefRole;
using front_end_testing::names_of;
using front_end_testing::refs_of;
using front_end_testing::Rows;

// Swift extraction through the shared fixture, with A.swift as the default path.
graph::FileFacts extract(std::string_view source, std::string_view path = "A.swift") {
  return front_end_testing::extract(Language::Swift, source, path);
}

TEST(SwiftCalls, CarryTheirReceiver) {
  const std::string source =
      "func f() {\n"
      "  foo(x); self.reload(); view.reload(); a.b.deep(); f(); id(x)\n"
      "  make().then(); opt?.maybe(); (paren).skip(); run { inner() }\n"
      "}\n";
  // Each row is name@byte. A `self.` receiver gives the self mark, and a plain-name receiver gives
  // a q= qualifier, also through `?.` as `opt` shows. A chained receiver (`a.b`), a call result
  // (`make()`) or a parenthesised receiver gives none. A trailing closure's call and the call
  // inside it both count.
  EXPECT_EQ(refs_of(extract(source), RefRole::Call),
            (Rows{"foo@13", "reload@26 self", "reload@41 q=view", "deep@55", "make@76", "then@83", "maybe@96 q=opt",
                  "skip@113", "run@121", "inner@127"}));
}

// The walk must find exactly what the call query and both markers find, in their order.
TEST(SwiftCalls, MatchTheQueriesTheyStandFor) {
  // Puts nested arguments, chains, closures, comments before a dot, optional chaining and
  // subscript writes into one source, so that the comparison covers each shape.
  const std::string source =
      "class A {\n"
      "  func f() {\n"
      "    outer(inner(deep()), self.mine(first()), recv.meth(arg.other()))\n"
      "    a.b.c.chain().next().last(Box(Inner()))\n"
      "    let r = { self.inside(make()) }\n"
      "    obj /* note */ .commented(); self /* x */ .again(); x?.safe { $0.use() }\n"
      "    items.map { (x: Int) in x.value() }; arr[index] = other[0]\n"
      "  }\n"
      "}\n";
  const graph::FileFacts facts = extract(source);
  // The fixture runs the call query, with the Self and Receiver queries as markers, over the same
  // grammar and source. It then compares their matches with the extracted calls, in order.
  front_end_testing::expect_calls_match_queries(
      facts, source,
      {tree_sitter_swift(), Language::Swift, "A.swift", swift::kCallQuery,
       {{CallMark::Kind::Self, swift::kSelfQuery},
        {CallMark::Kind::Receiver, swift::kReceiverQuery}}});
  // A floor on the count, so that the comparison cannot pass with both sides empty.
  EXPECT_GT(front_end_testing::names_of(facts, RefRole::Call).size(), 15u);
}

TEST(SwiftReferences, InheritanceAndImports) {
  const std::string source =
      "import Foundation\nimport UIKit.UIView\nimport struct Foo.Bar\n"
      "class A: B, C<D> {}\nextension Foo: Codable {}\nprotocol P: Q.R {}\nstruct S: Hashable {}\n";
  const graph::FileFacts facts = extract(source);
  // A generic base like `C<D>` names only C, and a qualified one like `Q.R` names only its last
  // part. An extension's conformance counts as well.
  EXPECT_EQ(names_of(facts, RefRole::IsImplementation), (Rows{"B", "C", "Codable", "R", "Hashable"}));
  // An import is named by its last component but placed at the path's start. `import UIKit.UIView`
  // gives UIView@25, the byte where UIKit begins after the 18-byte first line and `import `.
  // `import struct Foo.Bar` skips the `struct` keyword and lands on Foo at 52.
  EXPECT_EQ(refs_of(facts, RefRole::Import), (Rows{"Foundation@7", "UIView@25", "Bar@52"}));
  // No source module and no path: each import binds with an empty path.
  for (const graph::Reference& ref : facts.references) {
    if (ref.role != RefRole::Import) continue;
    EXPECT_FALSE(ref.source_module);
    EXPECT_FALSE(ref.from_path);
  }
  // Import bindings share those offsets and all sit in scope 0.
  EXPECT_EQ(front_end_testing::binding_rows(facts, graph::BindingKind::Import),
            (Rows{"Import Foundation@7 s0", "Import UIView@25 s0", "Import Bar@52 s0"}));
}

// One case of the type-reference suite. The lambda below turns name into the test's name; expected
// holds the type rows in order.
struct TypeCase {
  std::string name, source;
  Rows expected;
};
class SwiftTypeReferences : public testing::TestWithParam<TypeCase> {};

TEST_P(SwiftTypeReferences, NameEveryTypeWithItsContext) {
  const TypeCase& c = GetParam();
  const Rows rows = front_end_testing::type_ref_rows(extract(c.source));
  EXPECT_EQ(rows, c.expected);
}

// Return types come before parameter types. Only the last generic argument list of a qualified
// type is read, so the `A` in `Outer<A>` gives nothing. Function and tuple types name their parts
// as parameter types. Closure parameters give no type rows, while an initializer's parameters do.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwiftTypeReferences,
    testing::Values(
        TypeCase{"return_before_parameters", "func load(ids: [Int]) -> [String: User?] {}",
                 {"String ReturnType", "User ReturnType", "Int ParameterType"}},
        TypeCase{"generic_field", "var cache: Dictionary<String, Int>",
                 {"Dictionary Field", "String GenericArg", "Int GenericArg"}},
        TypeCase{"last_argument_list_only", "let v: Outer<A>.Inner<B>",
                 {"Outer Field", "Inner Field", "B GenericArg"}},
        TypeCase{"nested_generics", "func f(a: Result<[Box<Item>], Error>?) {}",
                 {"Result ParameterType", "Box GenericArg", "Item GenericArg", "Error GenericArg"}},
        TypeCase{"function_and_tuple_types", "func g(h: (Int, Key) -> Value) {}",
                 {"Int ParameterType", "Key ParameterType", "Value ParameterType"}},
        TypeCase{"protocol_members", "protocol P { var size: Count { get }; func m(a: Arg) -> Ret }",
                 {"Count Field", "Arg ParameterType"}},
        TypeCase{"init_and_closures", "init(a: Arg) {}\nlet c = { (x: Skip) -> Skip in x }",
                 {"Arg ParameterType"}},
        // A default value hangs on the function, not on its parameter.
        TypeCase{"default_values_are_searched", "func f(a: Int = { func g() -> Inner {} }()) {}",
                 {"Int ParameterType", "Inner ReturnType"}}),
    [](const auto& info) { return info.param.name; });

TEST(SwiftReferences, ReadsSkipDeclaredNamesAndTargets) {
  const std::string source =
      "func area(width w: Int) -> Int { return w * factor }\n"
      "func g() {\n"
      "  let total = count + 1\n"
      "  total = 0\n"
      "  total += delta\n"
      "  self.total = value\n"
      "  show(label: text)\n"
      "  let s = state.north\n"
      "}\n"
      "enum Dir { case north, south }\n";
  // The expected reads leave out `w`, `total`, the labels `width` and `label`, and `north` after a
  // dot.
  const graph::FileFacts facts = extract(source);
  EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"factor", "count", "delta", "value", "text", "state", "south"}));
  // Plain and compound assignment to `total` are writes. `let total` only declares, and
  // `self.total = value` writes no reference of that name.
  EXPECT_EQ(names_of(facts, RefRole::Write), (Rows{"total", "total"}));
}

// Typed throws and the ownership operators of Swift 5.9 and 6: a function's own thrown type is
// no reference (inside a function type it is part of that type), `consume x` reads x, `discard
// self` reads nothing, and the declarations around them keep their symbols, types and bindings.
struct OwnershipCase {
  // name labels the case. references are role-and-name rows in order; bindings lists every
  // non-Definition binding.
  std::string name, source;
  Rows references, bindings;
};
class SwiftTypedThrowsAndConsume : public testing::TestWithParam<OwnershipCase> {};

TEST_P(SwiftTypedThrowsAndConsume, Facts) {
  const OwnershipCase& c = GetParam();
  const graph::FileFacts facts = extract(c.source);
  EXPECT_EQ(front_end_testing::roles_and_names(facts), c.references);
  Rows bindings;
  // Definition bindings are skipped. A declared type follows as ` :Type`, so `text: String` gives
  // `Param text s1 :String`, while an untyped local gives no suffix.
  for (const graph::Binding& binding : facts.bindings)
    if (binding.kind != graph::BindingKind::Definition)
      bindings.push_back(std::string(graph::name_of(binding.kind)) + " " + binding.name + " s" +
                         std::to_string(binding.scope) + (binding.type_name ? " :" + *binding.type_name : ""));
  EXPECT_EQ(bindings, c.bindings);
}

// In typed_throws, the thrown type is absent from the references, yet E appears through the
// parameter's function type. A closure parameter's type gives neither a TypeRef nor a type name.
// `consume copy` reads copy, and `discard self` adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwiftTypedThrowsAndConsume,
    testing::Values(
        OwnershipCase{"typed_throws", "func parse(text: String) throws(ParseError) -> Int { return try convert(text) }",
                      {"Call convert", "TypeRef Int", "TypeRef String", "Read text"},
                      {"Param text s1 :String"}},
        OwnershipCase{"typed_throws_generic", "func wrap<E: Error>(_ body: () throws(E) -> Void) throws(E) {}",
                      {"TypeRef E", "TypeRef Void"}, {"Param body s1 :() throws(E) -> Void"}},
        OwnershipCase{"typed_throws_closure", "let run = { (value: Int) throws(NetError) -> Int in value }",
                      {"Read value", "Read value"}, {"Param value s1"}},
        OwnershipCase{"consume", "func move(items: [Int]) {\n  let copy = items\n  let gone = consume copy\n}",
                      {"TypeRef Int", "Read items", "Read copy"},
                      {"Param items s1 :[Int]", "Local copy s1", "Local gone s1"}},
        OwnershipCase{"consume_self_and_discard",
                      "struct B: ~Copyable {\n  consuming func finish() -> Int {\n    let out = consume self\n"
                      "    discard self\n    return out.size\n  }\n}",
                      {"IsImplementation ~Copyable", "TypeRef Int", "Read out"}, {"Local out s2"}}),
    [](const auto& info) { return info.param.name; });

TEST(SwiftTypedThrowsAndConsume, SignaturesKeepTheThrownType) {
  const graph::FileFacts facts =
      extract("func parse(text: String) throws(ParseError) -> Int {}\nconsuming func finish() -> [UInt8] {}\n");
  // The three symbols are the two functions and the Module.
  ASSERT_EQ(facts.symbols.size(), 3u);
  // Signatures keep the `throws(ParseError)` clause and the `consuming` modifier, even though the
  // thrown type gives no reference.
  EXPECT_EQ(facts.symbols[0].signature, "func parse(text: String) throws(ParseError) -> Int");
  EXPECT_EQ(facts.symbols[1].signature, "consuming func finish() -> [UInt8]");
}

}  // namespace
}  // namespace vornik::extract
