// Python scopes (module and functions only) and bindings with their intro offsets.
#include "python/facts.hpp"

namespace vornik::extract::testing {
namespace {

using graph::Binding;
using graph::BindingKind;
using graph::ScopeKind;

// Shared fixture; expectations locate offsets by searching this text, so a needle that stops being
// unique changes which occurrence at() finds. Scope indices follow document order: 0 module, 1
// top, 2 nested, 3 in_loop, 4 decorated, 5 method.
constexpr std::string_view kScopes = R"(import os

def top(a, b: int = 1, *args, **kwargs):
    local: List[int] = []
    def nested(self):
        pass
    if a:
        for x in a:
            def in_loop(): pass
    return local

@decorator
def decorated(*rest: int, key: mod.Type, _=0):
    pass

class Service:
    field: int = 0
    def method(self, x):
        value = other = x
        fun = lambda q: q
        for item in x: pass
        aaa, bbb = 1, 2
        count += 1
)";

// Renders "Kind name@intro scope=N", adding " type=T" only when the binding carries a type name.
std::string describe_binding(const Binding& binding) {
  std::string text = std::string(graph::name_of(binding.kind)) + " " + binding.name + "@" +
                     std::to_string(binding.intro) + " scope=" + std::to_string(binding.scope);
  if (binding.type_name) text += " type=" + *binding.type_name;
  return text;
}

// Byte offset of the nth occurrence (zero-based) of needle in kScopes, prefixed with "@";
// at("self", 1) is the method's self because nested's self comes first.
std::string at(std::string_view needle, int nth = 0) { return "@" + std::to_string(offset_of(kScopes, needle, nth)); }

TEST(PythonScopes, ModuleThenFunctionsInDocumentOrder) {
  const graph::FileFacts facts = extract(kScopes);
  std::vector<std::string> scopes;
  // Each scope renders as "Kind start..end parent=P", with "-" when there is no parent.
  for (const graph::Scope& scope : facts.scopes)
    scopes.push_back(std::string(graph::name_of(scope.kind)) + " " + std::to_string(scope.span.start) + ".." +
                     std::to_string(scope.span.end) +
                     " parent=" + (scope.parent ? std::to_string(*scope.parent) : "-"));
  // Span from the start of head to the end of the first occurrence of last at or after it; for
  // "def nested" that is the nested body's own `pass`, not a later one.
  const auto span_of = [](std::string_view head, std::string_view last) {
    const std::uint64_t start = offset_of(kScopes, head);
    return std::to_string(start) + ".." + std::to_string(kScopes.find(last, start) + last.size());
  };
  const std::vector<std::string> expected = {
      "Module 0.." + std::to_string(kScopes.size()) + " parent=-",
      "Function " + span_of("def top", "return local") + " parent=0",
      "Function " + span_of("def nested", "pass") + " parent=1",
      // Nested in a loop of the body: still the function's child.
      "Function " + span_of("def in_loop", "pass") + " parent=1",
      // The decorator lies outside the scope.
      "Function " + span_of("def decorated", "pass") + " parent=0",
      // Classes open no scope.
      "Function " + span_of("def method", "count += 1") + " parent=0",
  };
  EXPECT_EQ(scopes, expected);
}

// Not every name binds: loop targets (x, item), the tuple targets aaa and bbb, the augmented
// `count`, the lambda parameter q and `other` never in scope 1 show which forms give no binding.
// Only module-level definitions give Definition bindings, so nested, in_loop and method are
// absent.
TEST(PythonScopes, BindingsInWalkOrderThenDefinitionsThenImports) {
  const graph::FileFacts facts = extract(kScopes);
  std::vector<std::string> bindings;
  for (const Binding& binding : facts.bindings) bindings.push_back(describe_binding(binding));
  const std::vector<std::string> expected = {
      "Param a" + at("a,") + " scope=1",
      "Param b" + at("b: int") + " scope=1 type=int",
      "Param args" + at("args") + " scope=1",
      "Param kwargs" + at("kwargs") + " scope=1",
      "Local local" + at("local:") + " scope=1 type=List[int]",
      "Param self" + at("self") + " scope=2",
      // `*rest: int` has no identifier of its own: no binding. Names are not filtered.
      "Param key" + at("key") + " scope=4 type=Type",
      "Param _" + at("_=0") + " scope=4",
      // A class body binds in the scope around the class.
      "Local field" + at("field") + " scope=0 type=int",
      "Param self" + at("self", 1) + " scope=5",
      "Param x" + at("x):") + " scope=5",
      "Local value" + at("value") + " scope=5",
      "Local other" + at("other") + " scope=5",
      "Local fun" + at("fun") + " scope=5",
      "Definition top" + at("def top") + " scope=0",
      "Definition decorated" + at("@decorator") + " scope=0",
      "Definition Service" + at("class Service") + " scope=0",
      "Import os" + at("os") + " scope=0",
  };
  EXPECT_EQ(bindings, expected);
}

TEST(PythonScopes, ReferencesTakeTheirInnermostScope) {
  const graph::FileFacts facts = extract(kScopes);
  // Returns the scope of the first reference with this role and name; a missing one is reported by
  // name and yields nullopt, which also fails the comparison.
  const auto scope_of = [&](graph::RefRole role, std::string_view name) -> std::optional<std::uint64_t> {
    for (const graph::Reference& ref : facts.references)
      if (ref.role == role && ref.name == name) return ref.scope;
    ADD_FAILURE() << name;
    return std::nullopt;
  };
  // Decorators lie outside the function's scope; its parameters and annotations inside.
  EXPECT_EQ(scope_of(graph::RefRole::Read, "decorator"), 0u);
  // `mod` comes from the annotation `key: mod.Type`, so it reads inside decorated's scope 4, while
  // the List type of `local: List[int]` lies in top's scope 1.
  EXPECT_EQ(scope_of(graph::RefRole::Read, "mod"), 4u);
  EXPECT_EQ(scope_of(graph::RefRole::TypeRef, "List"), 1u);
  EXPECT_EQ(scope_of(graph::RefRole::Read, "local"), 1u);
  EXPECT_EQ(scope_of(graph::RefRole::Read, "item"), 5u);
  EXPECT_EQ(scope_of(graph::RefRole::Write, "value"), 5u);
  EXPECT_EQ(scope_of(graph::RefRole::Import, "os"), 0u);
}

// With no function, scope 0 is the module, and every reference must fall in it.
TEST(PythonScopes, FileWithoutFunctionsHasOneScope) {
  const graph::FileFacts facts = extract("x = compute()\nprint(x)\n");
  ASSERT_EQ(facts.scopes.size(), 1u);
  for (const graph::Reference& ref : facts.references) EXPECT_EQ(ref.scope, 0u);
}

}  // namespace
}  // namespace vornik::extract::testing
