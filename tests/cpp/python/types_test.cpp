// Python type references: annotations by context, generic arguments, and what gives nothing.
#include "python/facts.hpp"

namespace vornik::extract::testing {
namespace {

using graph::RefRole;

struct TypeCase {
  std::string name, source;
  std::vector<std::string> types;  // "name@byte ctx=..."
};
class PythonTypeRefs : public ::testing::TestWithParam<TypeCase> {};

TEST_P(PythonTypeRefs, FollowTheAnnotationContext) {
  const TypeCase& c = GetParam();
  EXPECT_EQ(refs_of(extract(c.source), RefRole::TypeRef), c.types);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PythonTypeRefs,
    ::testing::Values(
        TypeCase{"parameter", "def f(a: Item): pass\n", {"Item@9 ctx=ParameterType"}},
        TypeCase{"default_parameter", "def f(a: Item = None): pass\n", {"Item@9 ctx=ParameterType"}},
        TypeCase{"star_parameter", "def f(*a: Item): pass\n", {"Item@10 ctx=ParameterType"}},
        // The return type is met at the definition, before its parameters.
        TypeCase{"return_before_parameters",
                 "def f(a: List[int]) -> Optional[User]: pass\n",
                 {"Optional@23 ctx=ReturnType", "User@32 ctx=GenericArg", "List@9 ctx=ParameterType",
                  "int@14 ctx=GenericArg"}},
        TypeCase{"annotated_assignment", "cfg: Config = load()\n", {"Config@5 ctx=Field"}},
        TypeCase{"class_field", "class A:\n    size: int\n", {"int@19 ctx=Field"}},
        TypeCase{"nested_generics", "x: Dict[str, List[Item]] = {}\n",
                 {"Dict@3 ctx=Field", "str@8 ctx=GenericArg", "List@13 ctx=GenericArg", "Item@18 ctx=GenericArg"}},
        TypeCase{"short_names_kept", "def f(a: T) -> T: pass\n", {"T@15 ctx=ReturnType", "T@9 ctx=ParameterType"}},
        TypeCase{"method_in_class", "class A:\n    def m(self) -> Result: pass\n", {"Result@28 ctx=ReturnType"}},
        // The grammar reads these annotations as expressions (attribute, binary operator,
        // subscript of an attribute, string, None): no type reference.
        TypeCase{"dotted", "x: mod.Config = 1\n", {}},
        TypeCase{"union_operator", "x: int | None = 1\n", {}},
        TypeCase{"dotted_generic", "x: mod.List[int] = 1\n", {}},
        TypeCase{"string", "x: 'Config' = 1\n", {}},
        TypeCase{"none", "def f() -> None: pass\n", {}},
        TypeCase{"unannotated", "def f(a, b=1): return a\n", {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vornik::extract::testing
