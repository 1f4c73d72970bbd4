// SymbolId equality, hashing and the canonical order.
#include <gtest/gtest.h>

#include <optional>
#include <unordered_set>

#include "symbol/id.hpp"
#include "symbol/print.hpp"

namespace vornik::symbol {
namespace {

using D = Descriptor;

// Builds a global from a GlobalRepr with every field chosen. This lets tests vary the scheme and
// package, which SymbolId::global fixes at "vornik" and empty.
SymbolId global_with(std::string scheme, Package package, std::string lang, std::vector<Descriptor> descriptors) {
  return SymbolId::from_repr(GlobalRepr{std::move(scheme), std::move(package), std::move(lang), std::move(descriptors)});
}

// Shorthand for a global whose descriptors are all namespaces, one per name, in the given order.
SymbolId ns(std::string_view lang, std::vector<std::string> names) {
  return SymbolId::global(lang, namespace_descriptors(names));
}

// One ordering example: lower must come before higher. The name becomes the test's name through
// the instantiation's name function.
struct OrderCase {
  std::string name;
  SymbolId lower;
  SymbolId higher;
};

class SymbolIdOrder : public testing::TestWithParam<OrderCase> {};

// Checks cmp in both directions, checks that the pair is unequal, and checks that a value compares
// equal to itself, so cmp and equality agree on every case.
TEST_P(SymbolIdOrder, IsStrictAndAgreesWithEquality) {
  const OrderCase& c = GetParam();
  EXPECT_EQ(c.lower.cmp(c.higher), std::strong_ordering::less);
  EXPECT_EQ(c.higher.cmp(c.lower), std::strong_ordering::greater);
  EXPECT_NE(c.lower, c.higher);
  EXPECT_EQ(c.lower.cmp(c.lower), std::strong_ordering::equal);
}

// Together the cases fix the canonical order. Globals come before locals, and a local's file
// decides before its id. Texts compare by byte: a proper prefix comes first, upper case comes
// before lower case, and non-ASCII comes after ASCII. A descriptor's kind ranks before its name,
// and shorter paths come first. A method's name decides before its disambiguator. Global fields
// decide in this order: scheme, manager, name, version, lang, descriptors. In each field case a
// later field leans the other way, so only the earlier field can explain the result.
INSTANTIATE_TEST_SUITE_P(
    Cases, SymbolIdOrder,
    testing::Values(
        OrderCase{"empty_global_before_any_local", SymbolId::from_repr(GlobalRepr{}), SymbolId::local("", "")},
        OrderCase{"global_before_local", ns("rust", {"z"}), SymbolId::local("a", "a")},
        OrderCase{"local_file_decides_before_id", SymbolId::local("a.rs", "zzz"), SymbolId::local("b.rs", "aaa")},
        OrderCase{"local_id_when_files_equal", SymbolId::local("a.rs", "x"), SymbolId::local("a.rs", "y")},
        OrderCase{"proper_prefix_text_first", ns("rust", {"a"}), ns("rust", {"ab"})},
        OrderCase{"prefix_before_greater_byte", ns("rust", {"ab"}), ns("rust", {"b"})},
        OrderCase{"upper_case_before_lower_case", ns("rust", {"B"}), ns("rust", {"a"})},
        OrderCase{"non_ascii_after_ascii", ns("rust", {"~"}), ns("rust", {"\xC2\xA0"})},
        OrderCase{"rank_before_name", SymbolId::global("rust", {D::namespace_("z")}),
                  SymbolId::global("rust", {D::type("a")})},
        OrderCase{"shorter_path_first", SymbolId::global("rust", {D::namespace_("a")}),
                  SymbolId::global("rust", {D::namespace_("a"), D::term("b")})},
        OrderCase{"empty_disambiguator_first", SymbolId::global("rust", {D::method("f")}),
                  SymbolId::global("rust", {D::method("f", *MethodDisambiguator::make("1"))})},
        OrderCase{"method_name_before_disambiguator",
                  SymbolId::global("rust", {D::method("f", *MethodDisambiguator::make("z"))}),
                  SymbolId::global("rust", {D::method("g")})},
        OrderCase{"lang_orders_by_tag", ns("python", {"a"}), ns("rust", {"a"})},
        OrderCase{"scheme_before_package", global_with("a", {"z", "z", "z"}, "z", {}),
                  global_with("b", {"a", "a", "a"}, "a", {})},
        OrderCase{"manager_before_name", global_with("s", {"a", "z", ""}, "", {}),
                  global_with("s", {"b", "a", ""}, "", {})},
        OrderCase{"name_before_version", global_with("s", {"", "a", "z"}, "", {}),
                  global_with("s", {"", "b", "a"}, "", {})},
        OrderCase{"version_before_lang", global_with("s", {"", "", "a"}, "z", {}),
                  global_with("s", {"", "", "b"}, "a", {})},
        OrderCase{"lang_before_descriptors", global_with("s", {}, "a", {D::namespace_("z")}),
                  global_with("s", {}, "b", {D::namespace_("a")})}),
    [](const auto& info) { return info.param.name; });

// Two separate builds hold different handles, yet they compare equal, hash equal and order equal.
// A copy shares its source's handle and still equals the other build.
TEST(SymbolIdEquality, SeparatelyBuiltValuesAreEqualAndHashEqually) {
  const auto build = [] {
    return SymbolId::global("rust", {D::namespace_("app"), D::type("Foo"),
                                     D::method("run", *MethodDisambiguator::make("a+1")), D::parameter("x")});
  };
  const SymbolId a = build();
  const SymbolId b = build();
  EXPECT_FALSE(a.same_handle(b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_EQ(a.cmp(b), std::strong_ordering::equal);
  const SymbolId copy = a;  // NOLINT: the copy is the point
  EXPECT_TRUE(copy.same_handle(a));
  EXPECT_EQ(copy, b);

  EXPECT_EQ(SymbolId::local("f", "x"), SymbolId::local("f", "x"));
  EXPECT_EQ(SymbolId::local("f", "x").hash(), SymbolId::local("f", "x").hash());
}

// Each variant changes exactly one thing in base: scheme, manager, name, version, lang, method
// name, disambiguator, descriptor kind, or descriptor count. Every variant must differ from base
// under both equality and cmp, and a failure prints the variant's debug text.
TEST(SymbolIdEquality, EveryComparedFieldMatters) {
  const SymbolId base = global_with("s", {"m", "n", "v"}, "rust", {D::method("f", *MethodDisambiguator::make("1"))});
  const std::vector<SymbolId> variants = {
      global_with("t", {"m", "n", "v"}, "rust", {D::method("f", *MethodDisambiguator::make("1"))}),
      global_with("s", {"x", "n", "v"}, "rust", {D::method("f", *MethodDisambiguator::make("1"))}),
      global_with("s", {"m", "x", "v"}, "rust", {D::method("f", *MethodDisambiguator::make("1"))}),
      global_with("s", {"m", "n", "x"}, "rust", {D::method("f", *MethodDisambiguator::make("1"))}),
      global_with("s", {"m", "n", "v"}, "python", {D::method("f", *MethodDisambiguator::make("1"))}),
      global_with("s", {"m", "n", "v"}, "rust", {D::method("g", *MethodDisambiguator::make("1"))}),
      global_with("s", {"m", "n", "v"}, "rust", {D::method("f", *MethodDisambiguator::make("2"))}),
      global_with("s", {"m", "n", "v"}, "rust", {D::term("f")}),
      global_with("s", {"m", "n", "v"}, "rust", {}),
  };
  for (const SymbolId& other : variants) {
    EXPECT_NE(base, other) << other.debug_text();
    EXPECT_NE(base.cmp(other), std::strong_ordering::equal) << other.debug_text();
  }
}

TEST(SymbolIdEquality, NeighbouringTextsDoNotRunTogether) {
  // Same bytes overall, split differently between fields.
  EXPECT_NE(SymbolId::local("ab", "c"), SymbolId::local("a", "bc"));
  // The hashes must differ for these splits too, not only equality.
  EXPECT_NE(SymbolId::local("ab", "c").hash(), SymbolId::local("a", "bc").hash());
  EXPECT_NE(ns("rust", {"ab", "c"}), ns("rust", {"a", "bc"}));
  EXPECT_NE(ns("rust", {"ab", "c"}).hash(), ns("rust", {"a", "bc"}).hash());
  // A global and a local made of the same texts are different identifiers.
  EXPECT_NE(SymbolId::from_repr(GlobalRepr{}), SymbolId::local("", ""));
}

// Inserting a value equal to one already present leaves the stored element in place. same_handle
// shows that the returned iterator points at the first handle, not at the second build.
TEST(SymbolIdEquality, HashSetKeepsTheFirstOfEqualValues) {
  std::unordered_set<SymbolId> seen;
  const SymbolId first = ns("go", {"main"});
  EXPECT_TRUE(seen.insert(first).second);
  const auto [it, inserted] = seen.insert(ns("go", {"main"}));
  EXPECT_FALSE(inserted);
  EXPECT_TRUE(it->same_handle(first));
  EXPECT_TRUE(seen.insert(ns("go", {"other"})).second);
}

// A default identifier is the empty global, equal to from_repr(GlobalRepr{}). Two separately
// default-constructed identifiers share one handle.
TEST(SymbolIdDefault, IsTheEmptyGlobalAndMovedFromBecomesIt) {
  const SymbolId empty;
  const SymbolId built = SymbolId::from_repr(GlobalRepr{});
  EXPECT_TRUE(empty.is_global());
  EXPECT_EQ(empty, built);
  EXPECT_EQ(empty.hash(), built.hash());
  EXPECT_TRUE(SymbolId().same_handle(empty));

  // Both move construction and move assignment leave the source equal to the default, so a
  // moved-from identifier can still be compared.
  SymbolId source = SymbolId::local("a.rs", "x");
  SymbolId target = std::move(source);
  EXPECT_EQ(target, SymbolId::local("a.rs", "x"));
  EXPECT_EQ(source, empty);  // NOLINT: a moved-from identifier stays usable
  source = std::move(target);
  EXPECT_EQ(source, SymbolId::local("a.rs", "x"));
  EXPECT_EQ(target, empty);  // NOLINT
}

// Handles share one value: it lives as long as any of them, whatever order they go in.
TEST(SymbolIdHandles, TheValueLivesWhileAnyHandleDoes) {
  // The optional lets reset drop this handle while its copies remain.
  std::optional<SymbolId> original = SymbolId::local("a.rs", std::string(40, 'x'));
  SymbolId copy = *original;
  SymbolId other = SymbolId::local("b.rs", "y");
  // From here on, other, copy and original all share the a.rs value.
  other = copy;  // lets go of b.rs's value
  // After the reset, copy and other still hold the value.
  original.reset();
  const SymbolId& alias = copy;
  // Assigning a handle to itself through a reference must keep the value.
  copy = alias;
  EXPECT_EQ(copy, SymbolId::local("a.rs", std::string(40, 'x')));
  EXPECT_TRUE(other.same_handle(copy));
  // copy now holds the default, which leaves other as the last holder of the forty-character id.
  copy = SymbolId();
  EXPECT_EQ(other.as_local()->id, std::string(40, 'x'));
  // Move-assigning the default into other lets go of the last handle.
  other = std::move(copy);
  EXPECT_EQ(other, SymbolId());
}

// namespaces_iter yields views of the namespace names in path order, skipping other kinds even
// when a namespace follows a type. namespace_names gives owned copies of the same names. A local
// has no namespaces.
TEST(SymbolIdNamespaces, YieldsNamespaceStepsWhereverTheyStand) {
  const SymbolId id = SymbolId::global("rust", {D::namespace_("a"), D::type("T"), D::namespace_("b"), D::term("x")});
  EXPECT_EQ(id.namespaces_iter(), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(id.namespace_names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(SymbolId::local("f", "a").namespaces_iter().empty());
  EXPECT_TRUE(namespace_descriptors({}).empty());
}

// The accepted texts use only ASCII letters, digits, _, +, - and $, or are empty. Each rejected
// text holds a space, a dot, a closing parenthesis, a tab or non-ASCII bytes, and gives
// InvalidDisambiguator through error().
TEST(MethodDisambiguator, AcceptsOnlySimpleCharacters) {
  for (std::string text : {"", "abcXYZ019", "_+-$", "a1"}) {
    auto made = MethodDisambiguator::make(text);
    ASSERT_TRUE(made) << text;
    EXPECT_EQ(made->text(), text);
  }
  for (std::string text : {"a b", "a.b", "a)", "\xC3\xA9", "x\xE2\x84\xAA", "\t"}) {
    auto made = MethodDisambiguator::make(text);
    ASSERT_FALSE(made) << text;
    EXPECT_EQ(made.error(), SymbolParseError::InvalidDisambiguator);
  }
}

}  // namespace
}  // namespace vornik::symbol
