// Rust scopes: the Module scope, bodies of modules and type-like items, functions, closures and
// nested blocks; nothing inside macros.
#include "rust/rust_facts.hpp"

namespace vornik::extract::rust_testing {
namespace {

using graph::ScopeKind;

// "Kind [start,end) p<parent>" per scope, spans as the texts they cover.
std::vector<std::string> scopes_of(const graph::FileFacts& facts, std::string_view source) {
  // Each scope is shown as its kind, the source text its span covers, and either its parent's
  // index in facts.scopes or "root".
  std::vector<std::string> out;
  for (const graph::Scope& scope : facts.scopes) {
    std::string text = std::string(graph::name_of(scope.kind)) + " " +
                       std::string(source.substr(scope.span.start, scope.span.end - scope.span.start));
    text += scope.parent ? " p" + std::to_string(*scope.parent) : " root";
    out.push_back(std::move(text));
  }
  return out;
}

struct ScopeCase {
  std::string name;
  std::string source;
  std::vector<std::string> expected;  // after the Module scope
};
class RustScopes : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(RustScopes, AreNestedInPreOrder) {
  // The Module scope is first; it covers the whole source and has no parent.
  std::vector<std::string> expected{"Module " + GetParam().source + " root"};
  expected.insert(expected.end(), GetParam().expected.begin(), GetParam().expected.end());
  EXPECT_EQ(scopes_of(extract(GetParam().source), GetParam().source), expected);
}

// A function's body block is the function scope itself, and only nested blocks get Block scopes. A
// closure directly returned by a closure gets no scope, so the block of `|b|` has as its parent
// the `|a|` closure, index 3. Struct and enum bodies give Type scopes, while unit structs, unions,
// extern blocks, signatures, item headers and macros give none.
INSTANTIATE_TEST_SUITE_P(
    Cases, RustScopes,
    ::testing::Values(
        ScopeCase{"empty", "", {}},
        ScopeCase{"function_body_block_has_none", "fn main() { let x = 1; { let y = 2; } }",
                  {"Function fn main() { let x = 1; { let y = 2; } } p0", "Block { let y = 2; } p1"}},
        ScopeCase{"inline_module_body", "mod a { fn f() {} } mod b;", {"Module { fn f() {} } p0", "Function fn f() {} p1"}},
        ScopeCase{"impl_and_trait_bodies", "impl Foo { fn g(&self) {} } trait Tr { fn h(); }",
                  {"Type { fn g(&self) {} } p0", "Function fn g(&self) {} p1", "Type { fn h(); } p0"}},
        ScopeCase{"struct_and_enum_bodies", "struct S { a: u8 } struct U(u8); struct T; enum E { A, B }",
                  {"Type { a: u8 } p0", "Type (u8) p0", "Type { A, B } p0"}},
        ScopeCase{"union_extern_const_static", "union X { a: u8 } extern \"C\" { fn e(); } const C: u8 = { 1 }; static S: u8 = 2;",
                  {"Block { 1 } p0"}},
        ScopeCase{"branches", "fn f() { if ok { a } else { b } }",
                  {"Function fn f() { if ok { a } else { b } } p0", "Block { a } p1", "Block { b } p1"}},
        ScopeCase{"closures", "fn f() { let add = |x| x + 1; let c = |a| |b| { a + b }; }",
                  {"Function fn f() { let add = |x| x + 1; let c = |a| |b| { a + b }; } p0", "Function |x| x + 1 p1",
                   "Function |a| |b| { a + b } p1", "Block { a + b } p3"}},
        ScopeCase{"closure_block_body", "fn f() { let c = move |a| { a }; }",
                  {"Function fn f() { let c = move |a| { a }; } p0", "Function move |a| { a } p1"}},
        ScopeCase{"loops_unsafe_async", "fn f() { loop { } unsafe { } async { }; }",
                  {"Function fn f() { loop { } unsafe { } async { }; } p0", "Block { } p1", "Block { } p1",
                   "Block { } p1"}},
        ScopeCase{"macros_hide_everything", "fn f() { m!({ |x| { x } }); } macro_rules! r { () => { { } } }",
                  {"Function fn f() { m!({ |x| { x } }); } p0"}},
        ScopeCase{"signature_not_entered", "fn f(a: [u8; { 3 }]) -> [u8; { 4 }] { }",
                  {"Function fn f(a: [u8; { 3 }]) -> [u8; { 4 }] { } p0"}},
        ScopeCase{"item_header_not_entered", "impl Foo<{ N }> { } struct W<const N: usize = { 2 }> { }",
                  {"Type { } p0", "Type { } p0"}},
        ScopeCase{"nested_in_function", "fn f() { struct L { x: u8 } impl L { fn m() {} } }",
                  {"Function fn f() { struct L { x: u8 } impl L { fn m() {} } } p0", "Type { x: u8 } p1",
                   "Type { fn m() {} } p1", "Function fn m() {} p3"}}),
    [](const auto& info) { return info.param.name; });

// Scope 0 is the module, 1 is `f` and 2 is the inner block. Each reference takes its innermost
// scope, and the `use` references come after the calls in the list.
TEST(RustScopes, ReferencesTakeTheirInnermostScope) {
  constexpr std::string_view kSource = "use a::b;\nfn f() {\n  run();\n  { walk(); }\n}\n";
  const graph::FileFacts facts = extract(kSource);
  std::vector<std::string> found;
  for (const graph::Reference& ref : facts.references)
    found.push_back(ref.name + (ref.scope ? " s" + std::to_string(*ref.scope) : " none"));
  EXPECT_EQ(found, (std::vector<std::string>{"run s1", "walk s2", "a s0", "b s0"}));
}

}  // namespace
}  // namespace vornik::extract::rust_testing
