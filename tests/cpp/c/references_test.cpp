// C calls, type references, reads and writes: which names each pass records, in which order.
#include <gtest/gtest.h>

#include "c/c_fixture.hpp"
#include "extract/c/family.hpp"
#include "extract/grammars.hpp"
#include "extract/support.hpp"
#include "extract/ts.hpp"

namespace vornik::extract {

using graph::RefRole;

namespace {

using namespace c_testing;

// name becomes the test's name through the instantiation's name generator.
struct RefCase {
  std::string name, source;
  std::vector<std::string> refs;  // "Role name" in list order
};

class CReferences : public testing::TestWithParam<RefCase> {};

// Extracts as C at the default path lib/unit.c; reads are listed before writes, as in the
// assignment case.
TEST_P(CReferences, AreRecordedInPassOrder) {
  const RefCase& c = GetParam();
  EXPECT_EQ(roles_and_names(extract(c.source)), c.refs);
}

// Names of one or two letters record nothing (i, j, go), while arg is still read. A compound
// assignment records only the write; a member or dereferenced target, or a call through a pointer
// or member, gives reads of the base names instead of a write or a call.
INSTANTIATE_TEST_SUITE_P(
    Cases, CReferences,
    testing::Values(
        RefCase{"assignment", "void f(void) { total = count; }\n", {"Read count", "Write total"}},
        RefCase{"short_names", "void f(void) { i = j; }\n", {}},
        RefCase{"compound_assignment", "void f(void) { total += 1; }\n", {"Write total"}},
        RefCase{"member_target", "void f(void) { obj.field = 1; }\n", {"Read obj"}},
        RefCase{"deref_target", "void f(void) { *ptr = value; }\n", {"Read ptr", "Read value"}},
        RefCase{"self_assignment", "void f(void) { total = total; }\n", {"Read total", "Write total"}},
        RefCase{"call_and_argument", "void f(void) { run(payload); }\n", {"Call run", "Read payload"}},
        RefCase{"short_callee", "void f(void) { go(arg); }\n", {"Read arg"}},
        RefCase{"pointer_call", "void f(void) { (*handler)(arg); obj.method(arg); }\n",
                {"Read handler", "Read arg", "Read obj", "Read arg"}},
        RefCase{"nested_calls_in_order", "void f(void) { outer(inner(deep())); }\n",
                {"Call outer", "Call inner", "Call deep"}},
        RefCase{"declared_names_are_not_read",
                "int limit = 10;\nvoid f(int count, char *name) { int local = limit, *buf, arr[4]; }\n",
                {"Read limit"}},
        RefCase{"typedef_and_parenthesized_declarators", "typedef int (*callback)(int);\nint (handler);\n", {}},
        RefCase{"macro_name_and_enumerators", "#define LIMIT 3\nenum E { ALPHA, BETA };\n",
                {"Read LIMIT", "Read ALPHA", "Read BETA"}},
        RefCase{"types_by_context",
                "Point make(struct Shape *s, Size n, int k);\nPoint make2(Vec v) { Local x; }\n"
                "struct Box { Item item; enum Kind kind; int raw; };\nPoint global;\n",
                {"TypeRef Shape", "TypeRef Size", "TypeRef Point", "TypeRef Vec", "TypeRef Item", "TypeRef Kind"}},
        RefCase{"types_under_parameters_not_descended",
                "void f(void (*cb)(Event e)) {}\nstruct Outer { struct Inner { Deep d; } in; };\n",
                {"TypeRef Inner"}},
        RefCase{"casts_and_sizeof_give_no_types", "void f(void) { int n = sizeof(Widget *); void *p = (Widget *)0; }\n",
                {}}),
    [](const auto& info) { return info.param.name; });

// Each type reference sits at the first place its search text occurs. The prototype's Shape
// parameter is recorded, but the prototype's Point return type is not among the four.
TEST(CReferences, TypeContextsAndPlaces) {
  const std::string source = "Point make(struct Shape *s);\nPoint move(Point p) {}\nstruct Box { Item item; };\n";
  FileFacts facts = extract(source);
  EXPECT_EQ(refs_of(facts, RefRole::TypeRef),
            (std::vector<std::string>{
                "Shape@" + std::to_string(offset_of(source, "Shape")) + " ctx=ParameterType",  // prototypes too
                "Point@" + std::to_string(offset_of(source, "Point move")) + " ctx=ReturnType",
                "Point@" + std::to_string(offset_of(source, "Point p")) + " ctx=ParameterType",
                "Item@" + std::to_string(offset_of(source, "Item")) + " ctx=Field",
            }));
}

// The reference to a struct tag sits at the offset of the tag name, not at the struct keyword.
TEST(CReferences, ParameterTagIsPlacedAtItsName) {
  const std::string source = "void f(struct Shape *s) {}\n";
  EXPECT_EQ(refs_of(extract(source), RefRole::TypeRef),
            (std::vector<std::string>{"Shape@" + std::to_string(offset_of(source, "Shape")) + " ctx=ParameterType"}));
}

// The walk stands in for the call query: on a file with errors, macros and nesting both must
// find the same callees at the same places, in the same order.
TEST(CReferences, CallsMatchTheCallQuery) {
  // The source mixes a macro body, a parenthesized callee, nested calls, a syntax error, member
  // and pointer calls, a two-letter callee and a call in a global initializer.
  const std::string source =
      "#define CALL(x) invoke(x)\n"
      "int f(int a) {\n"
      "  first(second(a), (third)(a));\n"
      "  if (check(a)) { nested(call(deeper(a))) ; }\n"
      "  broken(a +;\n"
      "  obj.method(a); (*fp)(a); ab(a);\n"
      "  return tail(a, [0] = lambda(a));\n"
      "}\n"
      "int g = init();\n";
  FileFacts facts = extract(source);
  auto tree = ts::parse_text(tree_sitter_c(), source);
  ASSERT_TRUE(tree);
  // The query matches only call expressions whose function is a plain identifier; described, its
  // results must equal the extractor's Call references in the same order.
  auto calls = collect_call_references(tree->root(), tree->language(),
                                       "\n(call_expression\n  function: (identifier) @callee\n)\n", Language::C,
                                       source, "lib/unit.c");
  ASSERT_TRUE(calls) << calls.error().text();
  std::vector<std::string> expected;
  for (const graph::Reference& ref : *calls) expected.push_back(describe(ref));
  EXPECT_EQ(refs_of(facts, RefRole::Call), expected);
  // The lower bound keeps the comparison from passing with both lists empty.
  EXPECT_GE(expected.size(), 8u);
}

TEST(CReferences, SharedWritePassWorksOnAnyTree) {
  const std::string source = "void f(void) { total = 1; a.b = 2; x = 3; count *= 4; }\n";
  auto tree = ts::parse_text(tree_sitter_c(), source);
  ASSERT_TRUE(tree);
  std::vector<graph::Reference> refs;
  // Only plain identifier targets are recorded: a.b gives nothing and x is too short. Offsets:
  // "void f(void) { " is 15 bytes, so total is at 15; "total = 1; a.b = 2; x = 3; " adds 27 more,
  // so count is at 42.
  c::collect_write_references(tree->root(), source, "w.c", refs);
  std::vector<std::string> rows;
  for (const graph::Reference& ref : refs) rows.push_back(describe(ref));
  EXPECT_EQ(rows, (std::vector<std::string>{"total@15", "count@42"}));
}

TEST(CReferences, OccurrencesCarryLineAndColumn) {
  FileFacts facts = extract("int f(void) {\n  \xC3\xA9t = 1; return helper();\n}\n");
  ASSERT_EQ(facts.references.size(), 2u);  // the write to the two-byte name: 3 bytes, recorded
  EXPECT_EQ(facts.references[0].name, "helper");
  EXPECT_EQ(facts.references[0].occ.line, 2u);
  EXPECT_EQ(facts.references[0].occ.col, 18u);
  EXPECT_EQ(facts.references[0].occ.file, "lib/unit.c");
  EXPECT_EQ(facts.references[0].scope, 1u);
}

}  // namespace
}  // namespace vornik::extract
