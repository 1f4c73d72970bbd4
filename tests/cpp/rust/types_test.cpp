// Rust type references: contexts of parameter, return and field types, generic arguments,
// associated calls on types, and repeated findings kept once.
#include "rust/rust_facts.hpp"

namespace vornik::extract::rust_testing {
namespace {

using graph::RefRole;

// TypeRef references that are not SQL, described without bytes.
std::vector<std::string> type_refs(const graph::FileFacts& facts) {
  std::vector<std::string> out;
  for (const graph::Reference& ref : facts.references) {
    // Only TypeRef references pass; a cross_artifact one is skipped even when its role matches.
    if (ref.role != RefRole::TypeRef || ref.cross_artifact) continue;
    std::string text = describe(ref);
    // Removes the position. The erase runs from the '@' up to, but not including, the first space
    // after it. So a description such as "Vec@5 ctx=ParameterType" (find('@') = 3, next space at
    // 5, erase(3, 2)) becomes "Vec ctx=ParameterType". Every description must hold an '@' for this
    // to work.
    text.erase(text.find('@'), text.find_first_of(' ', text.find('@')) - text.find('@'));
    out.push_back(std::move(text));
  }
  return out;
}

// One parameterised case: name becomes the test's suffix through the lambda below, source is Rust
// text, and expected lists the trimmed descriptions in the order the references are reported.
struct TypeCase {
  std::string name;
  std::string source;
  std::vector<std::string> expected;
};
class RustTypeRefs : public ::testing::TestWithParam<TypeCase> {};

// Whole vectors are compared, so order and repeats count: three Point fields give three equal
// rows, while a second capture of the same name in the same context is expected only once.
TEST_P(RustTypeRefs, AreNamedWithTheirContext) { EXPECT_EQ(type_refs(extract(GetParam().source)), GetParam().expected); }

// Each instance is named by TypeCase::name, so names must stay unique and made of letters, digits
// and underscores. The lists also fix order: in associated_after_types, Beta (ctx=Other) follows
// Gamma although it comes earlier in the source. Calls on T, Vec::<u8>, <T as Tr> or a value
// receiver give no row.
INSTANTIATE_TEST_SUITE_P(
    Cases, RustTypeRefs,
    ::testing::Values(
        TypeCase{"generic_params_and_return",
                 "fn f(a: Vec<HashMap<K, V>>) -> Option<T> {}",
                 {"Vec ctx=ParameterType", "HashMap ctx=GenericArg", "K ctx=GenericArg", "V ctx=GenericArg",
                  "Option ctx=ReturnType", "T ctx=GenericArg"}},
        TypeCase{"scoped_type", "fn f(x: &mut std::io::Stdout) {}", {"Stdout q=std::io ctx=ParameterType"}},
        TypeCase{"primitives_and_lifetimes", "fn f(n: u32, s: &'a str, u: (), z: !) {}", {}},
        TypeCase{"fields", "struct P { x: Point }\nstruct Q(Point, u8);\nenum E { V(Point), W { p: Pair } }",
                 {"Point ctx=Field", "Point ctx=Field", "Point ctx=Field", "Pair ctx=Field"}},
        TypeCase{"binding_looked_through", "fn f(i: impl Iterator<Item = T>) {}",
                 {"Iterator ctx=ParameterType", "Item ctx=GenericArg", "T ctx=GenericArg"}},
        TypeCase{"bodiless_method_parameters_only", "trait T { fn g(&self, p: Point) -> Point; }",
                 {"Point ctx=ParameterType"}},
        TypeCase{"closure_parameter", "fn f() { let c = |x: Meters| x; }", {"Meters ctx=ParameterType"}},
        TypeCase{"trait_objects_tuples_arrays", "fn f(d: Box<dyn Fn(A) -> B>, t: (C, [D; 4]), r: &dyn Any) {}",
                 {"Box ctx=ParameterType", "Fn ctx=GenericArg", "A ctx=GenericArg", "B ctx=GenericArg",
                  "C ctx=ParameterType", "D ctx=ParameterType", "Any ctx=ParameterType"}},
        // The parameter inside a function type is captured again: Point is kept once.
        TypeCase{"function_type_parameters_once", "fn f(g: fn(a: Point) -> Q) {}",
                 {"Point ctx=ParameterType", "Q ctx=ParameterType"}},
        // Under a generic argument the nested parameter's type gets both contexts.
        TypeCase{"nested_capture_other_context", "fn f(v: Vec<fn(a: Point)>) {}",
                 {"Vec ctx=ParameterType", "Point ctx=GenericArg", "Point ctx=ParameterType"}},
        TypeCase{"associated_calls",
                 "fn f() { HashMap::new(); std::collections::HashMap::new(); Self::new(); super::setup(); "
                 "T::default(); Vec::<u8>::new(); <T as Tr>::f(); x.new(); }",
                 {"HashMap ctx=Other", "HashMap q=std::collections ctx=Other", "Self ctx=Other", "super ctx=Other"}},
        TypeCase{"associated_after_types", "fn f(a: Alpha) { Beta::new(); }\nstruct S { g: Gamma }",
                 {"Alpha ctx=ParameterType", "Gamma ctx=Field", "Beta ctx=Other"}}),
    [](const auto& info) { return info.param.name; });

TEST(RustTypeRefs, PositionsAreTheNamesOwn) {
  constexpr std::string_view kSource = "fn f(x: std::io::Stdout) -> Box<T> { a::Cfg::load(); }";
  const graph::FileFacts facts = extract(kSource);
  // Unlike type_refs, refs_of keeps positions. The expected Stdout and Cfg rows are built from
  // anchors on the names themselves, so a reference sits at its own name, while its qualifier
  // travels as q=.
  EXPECT_EQ(refs_of(facts, RefRole::TypeRef),
            (std::vector<std::string>{at(kSource, "Stdout", "Stdout", 0, " q=std::io ctx=ParameterType"),
                                      at(kSource, "Box", "Box", 0, " ctx=ReturnType"),
                                      at(kSource, "T", "T>", 0, " ctx=GenericArg"),
                                      at(kSource, "Cfg", "a::Cfg", 0, " q=a ctx=Other")}));
}

}  // namespace
}  // namespace vornik::extract::rust_testing
