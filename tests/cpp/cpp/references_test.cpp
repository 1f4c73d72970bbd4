// C++ calls with their receiver marks, inheritance, reads, writes and type references.
#include <gtest/gtest.h>

#include "c/c_fixture.hpp"
#include "extract/grammars.hpp"
#include "extract/support.hpp"
#include "extract/ts.hpp"

namespace vornik::extract {

using graph::RefRole;

namespace {

using namespace c_testing;

// Every test here extracts under the same path and language, so the byte offsets in expected
// strings are offsets into the source string itself.
FileFacts extract_cpp(std::string_view source) { return extract(source, "lib/unit.cpp", Language::Cpp); }

// One table row: `name` becomes the test's suffix, `source` is a whole C++ file, and `refs` is the
// exact output of roles_and_names, so a missing, extra or reordered reference fails the row.
struct RefCase {
  std::string name, source;
  std::vector<std::string> refs;  // "Role name" in list order
};

class CppReferences : public testing::TestWithParam<RefCase> {};

// The whole list is compared, so order counts: in pass_order, "Call helper" comes before
// "IsImplementation Base" though Base comes first in the source, because references are grouped by
// pass (calls, inheritance, reads, writes, type references), not by position.
TEST_P(CppReferences, AreRecordedInPassOrder) {
  const RefCase& c = GetParam();
  EXPECT_EQ(roles_and_names(extract_cpp(c.source)), c.refs);
}

// The name lambda turns each RefCase name into the test's name, so names must stay unique and
// valid as identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, CppReferences,
    testing::Values(
        RefCase{"pass_order", "class D : Base { Item field; void run(Arg a) { total = helper(value); } };\n",
                {"Call helper", "IsImplementation Base", "Read value", "Write total", "TypeRef Item", "TypeRef Arg"}},
        RefCase{"call_and_assignment", "void f() { x = compute(limit); }\n", {"Call compute", "Read limit"}},
        RefCase{"stream_output", "void f() { std::cout << total; }\n", {"Read total"}},
        RefCase{"member_access", "void f() { use(data.size); }\n", {"Call use", "Read data"}},
        RefCase{"declared_names_are_not_read",
                "void f(int count, int& ref, Args... rest) { int local; int other = count; int& alias = other; "
                "int arr[3]; Widget* ptr; }\n",
                {"Read count", "Read other"}},  // a variadic parameter gives no type reference
        RefCase{"parenthesized_declarator_is_read", "void f() { int (paren); }\n", {"Read paren"}},
        RefCase{"qualified_names", "void f() { value = ns::thing + ns::call(); a::b::nested(); }\n",
                {"Call call", "Write value"}},  // a::b::nested nests its name one level deeper
        RefCase{"template_function", "void f() { auto p = std::make_unique<Widget>(); }\n", {"Read make_unique"}},
        RefCase{"compound_and_member_writes", "void f() { total += 1; obj.field = 2; *ptr = 3; }\n",
                {"Read obj", "Read ptr", "Write total"}},
        RefCase{"inheritance_shapes",
                "class Circle : public geo::Shape<float>, private Counted {};\nstruct S : ::ns::Root, virtual V<int> {};\n"
                "union U {};\nclass D : Base<int> {};\n",
                {"IsImplementation Shape", "IsImplementation Counted", "IsImplementation Root", "IsImplementation V",
                 "IsImplementation Base"}},
        RefCase{"nested_class_inheritance", "class A { class B : Inner {}; };\n", {"IsImplementation Inner"}},
        RefCase{"types_by_context",
                "class K { Widget* make(); int count; std::array<int, 4> cells; };\n"
                "Result run(const std::map<Key, std::vector<Item>>& index, Opt o = {}, Rest... more) { Local l; }\n",
                {"TypeRef Widget", "TypeRef array", "TypeRef Result", "TypeRef map", "TypeRef Key", "TypeRef vector",
                 "TypeRef Item", "TypeRef Opt"}},
        RefCase{"qualified_types", "void f(ns::Widget w, ::Global g, a::B<c::D> t);\n",
                {"TypeRef Widget", "TypeRef Global", "TypeRef B", "TypeRef D"}}),
    [](const auto& info) { return info.param.name; });

// Each receiver shape gets its own mark: `this->` gives "self", a plain identifier before `.` or
// `->` gives "q=" with that name, and a qualified name or a call result as receiver gives no mark.
TEST(CppReferences, CallsCarryReceiverMarks) {
  const std::string source =
      "void Shape::draw() { this->draw(); shape.draw(); geo::area(); get().draw(); ptr->draw(); go(); }\n";
  FileFacts facts = extract_cpp(source);
  // nth counts occurrences of the needle from 0: "draw" 0 is the defined name in `Shape::draw`, so
  // the calls are "draw" 1 to 4, and `get().draw()` is "draw" 3, which carries no mark.
  const auto at = [&](std::string_view needle, int nth = 0) { return std::to_string(offset_of(source, needle, nth)); };
  EXPECT_EQ(refs_of(facts, RefRole::Call), (std::vector<std::string>{
                                               "draw@" + at("draw", 1) + " self",
                                               "draw@" + at("draw", 2) + " q=shape",
                                               "area@" + at("area"),
                                               "get@" + at("get"),
                                               "draw@" + at("draw", 3),
                                               "draw@" + at("draw", 4) + " q=ptr",
                                           }));
}

// The walk stands in for the call query and the two markers: on a file with errors, templates,
// lambdas and nesting both must give the same calls, marks and order.
TEST(CppReferences, CallsMatchTheQueries) {
  // The source mixes a template base, a lambda with a chained call, a default member initializer,
  // the unclosed `more( ;` and calls in global initializers, so the two paths must agree even on a
  // tree with errors.
  const std::string source =
      "namespace n {\n"
      "template <class T> struct Box : Base<T> {\n"
      "  void run() { this->step(first(second())); other.method(third()); ns::free_fn(arg); }\n"
      "  int value = compute();\n"
      "};\n"
      "void f() { auto l = [&](int x) { return inner(x).chain().last(); }; l(1); obj->call(more( ; }\n"
      "}\n"
      "int g = start(), h = (finish)(), k = a::b::deep();\n";
  FileFacts facts = extract_cpp(source);
  auto tree = ts::parse_text(tree_sitter_cpp(), source);
  ASSERT_TRUE(tree);
  // The expected list is built the query way: the three call patterns (plain, member and qualified
  // callee) collect the calls first, and the two markers then edit that same `*calls` list in
  // place, so they must run after collection.
  auto calls = collect_call_references(
      tree->root(), tree->language(),
      "\n[\n  (call_expression function: (identifier) @callee)\n"
      "  (call_expression function: (field_expression field: (field_identifier) @callee))\n"
      "  (call_expression function: (qualified_identifier name: (identifier) @callee))\n]\n",
      Language::Cpp, source, "lib/unit.cpp");
  ASSERT_TRUE(calls) << calls.error().text();
  ASSERT_TRUE(mark_self_receiver_calls(
      tree->root(), tree->language(),
      "\n(call_expression\n  function: (field_expression\n    argument: (this)\n    field: (field_identifier) @callee))\n",
      Language::Cpp, source, *calls, std::nullopt));
  // Only an identifier receiver is captured, so `get().draw()`-like chains in the lambda stay
  // unmarked on both paths.
  ASSERT_TRUE(mark_receiver_qualifier_calls(tree->root(), tree->language(),
                                            "\n(call_expression\n  function: (field_expression\n    argument: "
                                            "(identifier) @receiver\n    field: (field_identifier) @callee))\n",
                                            Language::Cpp, source, *calls));
  std::vector<std::string> expected;
  // describe gives the same "name@offset mark" strings that refs_of gives, so the two lists
  // compare entry by entry, order included.
  for (const graph::Reference& ref : *calls) expected.push_back(describe(ref));
  EXPECT_EQ(refs_of(facts, RefRole::Call), expected);
  // A floor on the count, so that two empty or cut-short lists cannot pass the comparison by
  // agreeing.
  EXPECT_GE(expected.size(), 10u);
}

// Each type name is placed at its own offset, not at the start of the whole type: `map` is the
// parameter's type, while `Key`, `vector` and `Item` (the last nested two levels deep) are all
// GenericArg.
TEST(CppReferences, TypeReferencesArePlacedAtTheirNames) {
  const std::string source = "void f(const std::map<Key, std::vector<Item>>& index);\n";
  FileFacts facts = extract_cpp(source);
  const auto at = [&](std::string_view needle) { return std::to_string(offset_of(source, needle)); };
  EXPECT_EQ(refs_of(facts, RefRole::TypeRef), (std::vector<std::string>{
                                                  "map@" + at("map") + " ctx=ParameterType",
                                                  "Key@" + at("Key") + " ctx=GenericArg",
                                                  "vector@" + at("vector") + " ctx=GenericArg",
                                                  "Item@" + at("Item") + " ctx=GenericArg",
                                              }));
}

}  // namespace
}  // namespace vornik::extract
