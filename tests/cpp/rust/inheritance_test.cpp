// Rust inheritance: traits implemented by impl blocks and supertraits of trait items.
#include "rust/rust_facts.hpp"

namespace vornik::extract::rust_testing {
namespace {

struct InheritanceCase {
  std::string name;
  std::string source;
  std::vector<std::string> expected;  // described with the byte of `needle`
  std::string needle = {};
};
class RustInheritance : public ::testing::TestWithParam<InheritanceCase> {};

TEST_P(RustInheritance, NamesTheTraitQualifiedByTheImplementer) {
  // refs_of keeps only the IsImplementation references and describes each as "Trait@byte
  // q=Implementer". The byte is where the trait's path starts, not where its last segment starts.
  // In "impl<T> fmt::Debug for Wrapper<T>" that is 8, the `f` of `fmt`, not 13. The qualifier is
  // the implementer without its generic arguments, but it keeps a leading `&`.
  EXPECT_EQ(refs_of(extract(GetParam().source), graph::RefRole::IsImplementation), GetParam().expected);
}

// An inherent impl yields nothing. Each supertrait bound yields one reference at its path start:
// in "trait Shape: Clone + fmt::Debug" Clone is at 13 and Debug at 21. `'static`, `?Sized` and
// bounds on generic parameters yield none.
INSTANTIATE_TEST_SUITE_P(
    Cases, RustInheritance,
    ::testing::Values(
        InheritanceCase{"plain", "impl Display for Point {}", {"Display@5 q=Point"}},
        InheritanceCase{"scoped_trait_at_path_start", "impl<T> fmt::Debug for Wrapper<T> {}", {"Debug@8 q=Wrapper"}},
        InheritanceCase{"generic_trait", "impl From<u8> for Id {}", {"From@5 q=Id"}},
        InheritanceCase{"negative", "impl !Send for Raw {}", {"Send@6 q=Raw"}},
        InheritanceCase{"reference_type_kept", "impl Display for &Point {}", {"Display@5 q=&Point"}},
        InheritanceCase{"inherent", "impl Point {}", {}},
        InheritanceCase{"supertraits", "trait Shape: Clone + fmt::Debug + PartialEq<Self> + 'static + ?Sized {}",
                        {"Clone@13 q=Shape", "Debug@21 q=Shape", "PartialEq@34 q=Shape"}},
        InheritanceCase{"no_bounds_and_generic_bounds", "trait Marker {}\nfn f<T: Clone>(t: T) where T: Copy {}", {}},
        InheritanceCase{"nested_in_function", "fn f() { impl Tr for S {} }", {"Tr@14 q=S"}},
        InheritanceCase{"impl_before_its_body", "impl A for B { fn f() { impl C for D {} } }", {"A@5 q=B", "C@29 q=D"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vornik::extract::rust_testing
