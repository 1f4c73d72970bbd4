// Rust local bindings and parameters: names, type names, order and scopes.
#include "rust/rust_facts.hpp"

namespace vornik::extract::rust_testing {
namespace {

using graph::BindingKind;

// One parameterised case: a test-name suffix, a statement list to wrap in a function, and the
// expected Local and Param rows.
struct BindingCase {
  std::string name;
  std::string body;                   // inside `fn f() { ... }`
  std::vector<std::string> expected;  // "Kind name t=type"
};
class RustLocals : public ::testing::TestWithParam<BindingCase> {};

// Keeps only Local and Param bindings in their listed order, written as kind and name plus t=type
// when a type name is present; Definitions such as the wrapping fn f are dropped.
std::vector<std::string> locals_and_params(const graph::FileFacts& facts) {
  std::vector<std::string> out;
  for (const graph::Binding& binding : facts.bindings) {
    if (binding.kind != BindingKind::Local && binding.kind != BindingKind::Param) continue;
    std::string text = std::string(graph::name_of(binding.kind)) + " " + binding.name;
    // The suffix depends on the optional being set, not on its text, so a present but empty type
    // name still shows as a bare t=, as in qualified_self_type.
    if (binding.type_name) text += " t=" + *binding.type_name;
    out.push_back(std::move(text));
  }
  return out;
}

TEST_P(RustLocals, TypeNames) {
  EXPECT_EQ(locals_and_params(extract("fn f() { " + GetParam().body + " }")), GetParam().expected);
}

// An annotation wins and keeps only its last segment without generics (HashMap), a reference type
// stays whole (&str), and without one a path call or struct literal gives the segment before the
// last (Config, and mem for std::mem::take); plain and method calls give no type, and tuple,
// let-else, if let, for and match patterns bind nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, RustLocals,
    ::testing::Values(
        BindingCase{"literal", "let x = 5;", {"Local x"}},
        BindingCase{"annotated_mut", "let mut x: u32 = 5;", {"Local x t=u32"}},
        BindingCase{"tuple_pattern", "let (a, b) = pair;", {}},
        BindingCase{"ref_pattern", "let ref y = z;", {"Local y"}},
        BindingCase{"annotation_wins", "let v: Vec<Item> = Vec::new();", {"Local v t=Vec"}},
        BindingCase{"qualified_generic", "let m: std::collections::HashMap<K, V> = x;", {"Local m t=HashMap"}},
        BindingCase{"reference_type_kept", "let s: &str = \"\";", {"Local s t=&str"}},
        BindingCase{"qualified_self_type", "let q: <T as Tr>::Out = x;", {"Local q t="}},
        BindingCase{"constructor_call", "let c = Config::load(path);", {"Local c t=Config"}},
        BindingCase{"deep_path_call", "let p = a::b::Point::new();", {"Local p t=Point"}},
        BindingCase{"any_path_call", "let n = std::mem::take(&mut v);", {"Local n t=mem"}},
        BindingCase{"struct_literal", "let p = geometry::Point { x: 1, y: 2 };", {"Local p t=Point"}},
        BindingCase{"plain_call", "let n = compute();", {"Local n"}},
        BindingCase{"method_call", "let n = a.b();", {"Local n"}},
        BindingCase{"let_else", "let Some(v) = o else { return };", {}},
        BindingCase{"closure_params", "let add = |a, b: i64, mut c, (d, e)| a + b;",
                    {"Local add", "Param a", "Param b t=i64"}},
        BindingCase{"nested_closure_after_let", "let outer = |x| { let inner = x; };",
                    {"Local outer", "Param x", "Local inner"}},
        BindingCase{"other_forms_bind_nothing", "if let Some(a) = o {} for i in v {} match o { Some(b) => {} _ => {} }",
                    {}}),
    [](const auto& info) { return info.param.name; });

// self gets no type even when written as self: Box<Self>, and the tuple and _ parameters of take
// bind nothing, so only five rows come out for the three methods in scopes 2 to 4.
TEST(RustParams, SelfAndTypedParameters) {
  constexpr std::string_view kSource =
      "impl S {\n  fn area(&self, factor: Ratio) {}\n  fn take(mut buf: Vec<u8>, self: Box<Self>, (a, b): (u8, u8), "
      "_: u8) {}\n  fn own(mut self) {}\n}\n";
  const graph::FileFacts facts = extract(kSource);
  const std::vector<std::string> expected = {
      at(kSource, "Param self", "self,", 0, " s2"),
      at(kSource, "Param factor", "factor", 0, " s2 t=Ratio"),
      at(kSource, "Param buf", "buf", 0, " s3 t=Vec"),
      at(kSource, "Param self", "self:", 0, " s3"),  // the written type is not read
      at(kSource, "Param self", "self)", 0, " s4"),
  };
  EXPECT_EQ(bindings_of(facts, {BindingKind::Local, BindingKind::Param}), expected);
}

// The closure's Local f comes before its parameter q, the nested block puts b in scope 2, the
// inner fn and the const's block get scopes of their own, and each binding sits in its innermost
// scope.
TEST(RustBindings, ComeInWalkOrderInTheirInnermostScopes) {
  constexpr std::string_view kSource =
      "fn outer(p: u8) {\n  let a = 1;\n  {\n    let b = 2;\n  }\n  let f = |q| q;\n  fn inner(r: u8) { let c = 3; }\n}\n"
      "const K: u8 = { let top = 1; top };\n";
  const graph::FileFacts facts = extract(kSource);
  const std::vector<std::string> expected = {
      at(kSource, "Param p", "p:", 0, " s1 t=u8"),     at(kSource, "Local a", "a =", 0, " s1"),
      at(kSource, "Local b", "b =", 0, " s2"),    at(kSource, "Local f", "f =", 0, " s1"),
      at(kSource, "Param q", "q|", 0, " s3"),     at(kSource, "Param r", "r:", 0, " s4 t=u8"),
      at(kSource, "Local c", "c =", 0, " s4"),    at(kSource, "Local top", "top =", 0, " s5"),
  };
  EXPECT_EQ(bindings_of(facts, {BindingKind::Local, BindingKind::Param}), expected);
  // Locals and parameters first, then definitions.
  ASSERT_GE(facts.bindings.size(), expected.size() + 2);
  // Indexing at expected.size() is in range only because of the size check, which asks for at
  // least two bindings after the locals and parameters.
  EXPECT_EQ(facts.bindings[expected.size()].kind, BindingKind::Definition);
}

}  // namespace
}  // namespace vornik::extract::rust_testing
