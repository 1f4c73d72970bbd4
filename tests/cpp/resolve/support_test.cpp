/*
 * Checks the support helpers behind resolve and the checks resolve makes on its input before
 * building a graph. Covered here: how path text becomes naming segments, how symbol identifiers
 * are matched against a path tail, and the innermost-span lookup, which is compared against a
 * plain scan. Also covered: definition keys, type-like kinds, tier names, and dropping edges with
 * repeated keys. Each parameterized suite turns a case's name field into its test name. The
 * Prologue suite runs every case under both Tier::Name and Tier::Scope, so those input rules must
 * hold whichever tier is chosen.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "resolve/builders.hpp"
#include "resolve/resolve.hpp"
#include "resolve/support.hpp"

namespace vornik::resolve {
namespace {

using namespace fixture;
using Lines = std::vector<std::string>;

// name becomes the generated test name, so it must be a valid test identifier; expected holds
// views of the string literals written in the instantiation below.
struct NormalizeCase {
  std::string name, text;
  std::vector<std::string_view> expected;
};
class NormalizeFromPath : public testing::TestWithParam<NormalizeCase> {};
// The cases show that crate, super, self, `.` and `..` segments yield no segment, that `::`, `/`
// and `.` all split, and that `Self` is kept because the match is case sensitive: "./lib/util.js"
// gives lib, util, js.
TEST_P(NormalizeFromPath, KeepsOnlyNamingSegments) {
  EXPECT_EQ(normalize_from_path(GetParam().text), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, NormalizeFromPath,
                         testing::Values(NormalizeCase{"crate_path", "crate::a::b", {"a", "b"}},
                                         NormalizeCase{"supers", "super::super::x", {"x"}},
                                         NormalizeCase{"relative_file", "./lib/util.js", {"lib", "util", "js"}},
                                         NormalizeCase{"double_dot", "a..b", {"a", "b"}},
                                         NormalizeCase{"root_only", "::", {}},
                                         NormalizeCase{"self_only", "self", {}},
                                         NormalizeCase{"empty", "", {}},
                                         NormalizeCase{"self_type_kept", "Self::new", {"Self", "new"}},
                                         NormalizeCase{"parent_dir", "../x/./y", {"x", "y"}}),
                         [](const auto& info) { return info.param.name; });

// The identifier's namespace steps are x, a, b; the Type step T and the Method step m are ignored,
// so a tail must match the end of x, a, b.
TEST(NamespaceTests, SuffixOfNamespaceStepsOnly) {
  const auto id = SymbolId::global(
      "rust", {Descriptor::namespace_("x"), Descriptor::namespace_("a"), Descriptor::type("T"),
               Descriptor::namespace_("b"), Descriptor::method("m")});
  using V = std::vector<std::string_view>;
  // The span views the lambda's by-value vector, which lives for the whole call.
  auto ends = [&](V tail) { return namespaces_end_with(id, std::span<const std::string_view>(tail)); };
  EXPECT_TRUE(ends({"a", "b"}));  // the Type step between them is skipped
  EXPECT_TRUE(ends({"x", "a", "b"}));
  // {"a"} fails because the last namespace step is b, not a.
  EXPECT_FALSE(ends({"a"}));
  // A tail longer than the namespace steps never matches.
  EXPECT_FALSE(ends({"w", "x", "a", "b"}));
  // An empty tail is false rather than vacuously true, and so is an identifier without any
  // namespace steps.
  EXPECT_FALSE(ends({}));
  const auto bare = SymbolId::global("rust", {Descriptor::term("f")});
  EXPECT_FALSE(namespaces_end_with(bare, std::span<const std::string_view>()));
  // A local identifier does not match even a one-segment tail.
  const auto local = SymbolId::local("a.rs", "a.rs@0:x@1");
  V any{"a"};
  EXPECT_FALSE(namespaces_end_with(local, std::span<const std::string_view>(any)));
}

// Here every descriptor but the last counts, whatever its kind, so the enclosing path is a, B.
TEST(NamespaceTests, EnclosingPathIsEveryStepButTheLast) {
  const auto id =
      SymbolId::global("rust", {Descriptor::namespace_("a"), Descriptor::type("B"), Descriptor::method("c")});
  using V = std::vector<std::string_view>;
  auto ends = [&](V tail) { return enclosing_path_ends_with(id, std::span<const std::string_view>(tail)); };
  EXPECT_TRUE(ends({"B"}));
  EXPECT_TRUE(ends({"a", "B"}));
  // c is the symbol's own last step, so it is not part of the enclosing path.
  EXPECT_FALSE(ends({"c"}));
  EXPECT_FALSE(ends({"a"}));
  EXPECT_FALSE(ends({}));
}

// The literal rule: narrowest containing span, first candidate on equal widths.
std::optional<std::uint32_t> innermost_by_scan(const std::vector<graph::ByteSpan>& spans, std::uint64_t byte) {
  // Serves as the reference result: containment is half-open, and a reversed or empty span
  // contains no byte.
  std::optional<std::uint32_t> best;
  for (std::uint32_t i = 0; i < spans.size(); ++i) {
    if (!(spans[i].start <= byte && byte < spans[i].end)) continue;
    // Strict less-than keeps the earlier of two equally wide spans; the subtraction cannot wrap
    // because a containing span has end greater than start.
    if (!best || spans[i].end - spans[i].start < spans[*best].end - spans[*best].start) best = i;
  }
  return best;
}

// Traced: byte 20 lies in spans 0, 1 and 2, and 1 wins as the first of width 40; byte 50 is span
// 1's end, so 0 wins; byte 100 lies in none; bytes 60 and 75 fall only in span 0, because [60,60)
// is empty and [90,70) is reversed.
TEST(InnermostSymbols, FollowsTheNarrowestFirstRule) {
  // A class [0,100) holding a function [10,50); a twin of the function; an empty and a reversed span.
  const std::vector<graph::ByteSpan> spans{{0, 100}, {10, 50}, {10, 50}, {60, 60}, {90, 70}};
  const std::vector<std::uint64_t> bytes{20, 50, 5, 100, 60, 75};
  const std::vector<std::optional<std::uint32_t>> expected{1u, 0u, 0u, std::nullopt, 0u, 0u};
  EXPECT_EQ(innermost_symbols(spans, bytes), expected);
}

TEST(InnermostSymbols, MatchesTheScanOnRandomOverlaps) {
  // A fixed seed keeps every round reproducible.
  std::mt19937_64 rng(7);
  for (int round = 0; round < 200; ++round) {
    // Span counts run from 0 to 11 and byte counts from 0 to 19, so empty inputs occur. Because
    // ends are drawn independently of starts, many spans come out empty or reversed, and bytes up
    // to 49 can fall outside every span.
    std::vector<graph::ByteSpan> spans(rng() % 12);
    for (auto& span : spans) {
      span.start = rng() % 40;
      span.end = rng() % 45;
    }
    std::vector<std::uint64_t> bytes(rng() % 20);
    for (auto& byte : bytes) byte = rng() % 50;
    const auto found = innermost_symbols(spans, bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i)
      ASSERT_EQ(found[i], innermost_by_scan(spans, bytes[i])) << "round " << round << " byte " << bytes[i];
  }
}

// A global identifier's key is the name of its last descriptor; a local identifier's key is its
// whole local text; a global identifier with no descriptors has no key.
TEST(DefinitionKeys, LastStepOrLocalIdText) {
  EXPECT_EQ(definition_key(SymbolId::global("rust", {Descriptor::namespace_("a"), Descriptor::method("run")})), "run");
  EXPECT_EQ(definition_key(SymbolId::local("a.rs", "a.rs@1:x@4")), "a.rs@1:x@4");
  EXPECT_EQ(definition_key(SymbolId::global("rust", {})), std::nullopt);
  std::vector<SymbolKind> type_like;
  // Walks every enumerator value from zero through Other in ascending order, so the expected list
  // is in enumerator order.
  for (int kind = 0; kind <= static_cast<int>(SymbolKind::Other); ++kind)
    if (is_type_like(static_cast<SymbolKind>(kind))) type_like.push_back(static_cast<SymbolKind>(kind));
  const std::vector<SymbolKind> expected{SymbolKind::Struct, SymbolKind::Enum,      SymbolKind::Trait,
                                         SymbolKind::Interface, SymbolKind::Class, SymbolKind::TypeAlias,
                                         SymbolKind::Table,  SymbolKind::View};
  EXPECT_EQ(type_like, expected);
}

class Prologue : public testing::TestWithParam<Tier> {};

TEST_P(Prologue, EmptyInputGivesEmptyGraph) {
  // Empty input is a success with an empty graph, not an error.
  auto graph = resolve({}, GetParam());
  ASSERT_TRUE(graph) << graph.error().text();
  EXPECT_TRUE(graph->symbols.empty());
  EXPECT_TRUE(graph->edges.empty());
}

TEST_P(Prologue, LastFactsPerPathWinAtTheirOwnPosition) {
  FileBuilder first("a.rs");
  first.function("old", {0, 10});
  FileBuilder other("b.rs");
  other.function("mid", {0, 10});
  FileBuilder second("a.rs");
  second.function("new", {0, 10});
  auto graph = resolve({first, other, second}, GetParam());
  ASSERT_TRUE(graph) << graph.error().text();
  EXPECT_EQ(symbol_labels(*graph), (Lines{"mid@b.rs", "new@a.rs"}));
}

// Both files define the same identifier; the first one in input order survives even though its
// span differs, and b.rs keeps its other symbol.
TEST_P(Prologue, FirstSymbolPerIdentifierAcrossFiles) {
  FileBuilder a("a.rs");
  a.function("shared", {0, 10});
  FileBuilder b("b.rs");
  b.function("shared", {0, 20});
  b.function("own", {0, 5});
  auto graph = resolve({a, b}, GetParam());
  ASSERT_TRUE(graph) << graph.error().text();
  EXPECT_EQ(symbol_labels(*graph), (Lines{"shared@a.rs", "own@b.rs"}));
}

// The broken copy of a.rs is later replaced by an empty one, yet resolve still fails, so every
// file is validated before replacement. The detail names symbol index 2.
TEST_P(Prologue, MalformedFactsFailEvenInAReplacedCopy) {
  FileBuilder broken("a.rs");
  broken.function("f", {0, 10});
  broken.function("g", {0, 10});
  broken.function("f", {20, 30});  // repeats the identifier of symbol 0
  FileBuilder replacement("a.rs");
  auto graph = resolve({broken, replacement}, GetParam());
  ASSERT_FALSE(graph);
  EXPECT_EQ(graph.error().kind(), VornikError::Kind::MalformedFacts);
  EXPECT_EQ(graph.error().subject(), "a.rs");
  EXPECT_TRUE(graph.error().detail().starts_with("symbol 2 duplicates structural identity")) << graph.error().text();
}

// When several files are malformed, the first in input order is reported; swapping the order
// reports c.rs instead.
TEST_P(Prologue, FirstMalformedFileInInputOrderIsReported) {
  FileBuilder fine("a.rs");
  FileBuilder bad_scope("b.rs");
  bad_scope.scope(5, {0, 10});
  FileBuilder bad_ref("c.rs");
  // ref returns the stored reference, so setting scope to 3 makes it point at a scope the file
  // does not have.
  bad_ref.ref("run", RefRole::Call, 0).scope = 3;
  auto graph = resolve({fine, bad_scope, bad_ref}, GetParam());
  ASSERT_FALSE(graph);
  EXPECT_EQ(graph.error().text(), "malformed file facts for `b.rs`: scope 0 has invalid parent 5");
  graph = resolve({bad_ref, bad_scope}, GetParam());
  ASSERT_FALSE(graph);
  EXPECT_EQ(graph.error().text(), "malformed file facts for `c.rs`: reference run has invalid scope 3");
}

// Scope 0's parent is 1 and scope 1's parent is 0, so following parents would loop; resolve
// reports the cycle instead.
TEST_P(Prologue, ScopeCycleIsAnErrorNotAHang) {
  FileBuilder a("a.rs");
  a.scope(1, {0, 10});
  a.scope(0, {0, 10});
  auto graph = resolve({a}, GetParam());
  ASSERT_FALSE(graph);
  EXPECT_EQ(graph.error().detail(), "scope 0 has a parent cycle");
}

INSTANTIATE_TEST_SUITE_P(Tiers, Prologue, testing::Values(Tier::Name, Tier::Scope),
                         [](const auto& info) { return info.param == Tier::Name ? "name" : "scope"; });

// Matching is exact: there is no case folding and no trimming.
TEST(TierNames, OnlyTheExactTexts) {
  EXPECT_EQ(tier_from_name("name"), Tier::Name);
  EXPECT_EQ(tier_from_name("scope"), Tier::Scope);
  EXPECT_EQ(tier_from_name("Name"), std::nullopt);
  EXPECT_EQ(tier_from_name("scope "), std::nullopt);
  EXPECT_EQ(tier_from_name(""), std::nullopt);
}

// The cases show the key covers target, provenance and byte but not confidence or line. Traced:
// the second edge repeats the first key, and the last repeats the third (byte 6). The provenance
// and target variants are new keys, so four edges remain in their original order.
TEST(RepeatedEdgeKeys, FirstOfEqualKeysIsKept) {
  const auto f = SymbolId::global("rust", {Descriptor::term("f")});
  const auto g = SymbolId::global("rust", {Descriptor::term("g")});
  auto edge = [&](const SymbolId& to, Confidence confidence, std::uint32_t line, std::uint64_t byte,
                  Provenance provenance = Provenance::SymbolTable) {
    return graph::Edge{f, to, RefRole::Call, confidence, provenance, graph::Occurrence{"a.rs", line, 0, byte}};
  };
  std::vector<graph::Edge> edges{
      edge(g, Confidence::Scoped, 1, 5),
      edge(g, Confidence::NameOnly, 2, 5),  // same key: confidence and line are not part of it
      edge(g, Confidence::Scoped, 1, 6),
      edge(g, Confidence::Scoped, 1, 5, Provenance::CrossArtifact),
      edge(f, Confidence::Scoped, 1, 5),
      edge(g, Confidence::Exact, 1, 6),
  };
  // Works in place and keeps the first of each key, in input order.
  drop_repeated_edge_keys(edges);
  ASSERT_EQ(edges.size(), 4u);
  EXPECT_EQ(edges[0].confidence, Confidence::Scoped);
  EXPECT_EQ(edges[1].occ.byte, 6u);
  EXPECT_EQ(edges[1].confidence, Confidence::Scoped);
  EXPECT_EQ(edges[2].provenance, Provenance::CrossArtifact);
  EXPECT_EQ(edges[3].to, f);
}

// Made from drafts, the first of equal keys is kept in order (an identifier equal by value at
// another address included), and the edges own their identifiers: those counted through the pool
// and those copied one by one outlive the pool, the drafts and the references.
TEST(RepeatedEdgeKeys, MadeEdgesKeepTheFirstDraftAndOwnTheirIdentifiers) {
  std::vector<SymbolId> pool{SymbolId::global("rust", {Descriptor::term("f")}),
                             SymbolId::global("rust", {Descriptor::term("g")})};
  auto g_apart = std::make_unique<SymbolId>(SymbolId::global("rust", {Descriptor::term("g")}));
  std::vector<graph::Reference> refs(3);
  refs[0].occ = graph::Occurrence{"a.rs", 1, 0, 5};
  refs[1].occ = graph::Occurrence{"a.rs", 2, 0, 5};
  refs[2].occ = graph::Occurrence{"a.rs", 1, 0, 6};
  auto draft = [&](const SymbolId& to, const graph::Reference& ref, Confidence confidence) {
    // Every draft comes from pool[0]; only the target, reference and confidence vary.
    return draft_edge(pool[0], to, ref, confidence, Provenance::ScopeGraph, 0, IdAddresses::Shared);
  };
  const std::vector<EdgeDraft> drafts{draft(pool[1], refs[0], Confidence::Scoped),
                                      draft(*g_apart, refs[1], Confidence::NameOnly),  // the same key
                                      draft(*g_apart, refs[2], Confidence::Exact)};
  std::vector<graph::Edge> edges = make_edges(drafts, IdAddresses::Shared, pool);
  // All three sources are destroyed before any check, so an edge still viewing the pool, g_apart
  // or refs would read freed memory below.
  pool.clear();
  g_apart.reset();
  refs.clear();
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_EQ(edges[0].confidence, Confidence::Scoped);
  EXPECT_EQ(edges[1].confidence, Confidence::Exact);
  EXPECT_EQ(edges[1].occ.byte, 6u);
  EXPECT_EQ(edges[0].occ.file, "a.rs");
  // Identifiers are compared through their SCIP text against freshly built ones, so nothing
  // depends on the destroyed objects.
  EXPECT_EQ(edges[0].from.to_scip_string(), SymbolId::global("rust", {Descriptor::term("f")}).to_scip_string());
  for (const graph::Edge& edge : edges)
    EXPECT_EQ(edge.to.to_scip_string(), SymbolId::global("rust", {Descriptor::term("g")}).to_scip_string());
}

}  // namespace
}  // namespace vornik::resolve
