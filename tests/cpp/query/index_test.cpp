// The build (refusals, canonical orders) and the three symbol lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fixtures.hpp"
#include "query/index.hpp"
#include "query/order.hpp"

namespace vornik::query::testing {
namespace {

// Wraps GraphIndex::build for graphs the test expects to be accepted. A refusal is reported as a
// non-fatal gtest failure carrying the error's text, so the cause shows up in the test output.
GraphIndex build_ok(graph::Vornik g) {
  auto index = GraphIndex::build(std::move(g));
  EXPECT_TRUE(index.has_value()) << index.error().text();
  return std::move(*index);
}

// Turns lookup results into debug texts so that answers from two separate indexes can be compared
// by value. Pointers into different indexes never compare equal.
std::vector<std::string> scips(const std::vector<const SymbolId*>& ids) {
  std::vector<std::string> out;
  for (const SymbolId* id : ids) out.push_back(id->debug_text());
  return out;
}

// --- refusals --------------------------------------------------------------------------------

struct RefusalCase {
  // Used as the gtest parameter name, so it must contain only letters, digits and underscores.
  std::string name;
  // Passed to GraphIndex::build as given, with symbols and edges in the list order that the case
  // depends on.
  graph::Vornik graph;
  std::string expected;  // the error text
  // Prints only the case name, so gtest's failure output names the case instead of dumping the
  // whole graph.
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class BuildRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Each case must be refused, and the text must match exactly. That pins both the message format
// and which of several repetitions gets reported.
TEST_P(BuildRefusals, ReportTheFirstRepetition) {
  auto index = GraphIndex::build(GetParam().graph);
  ASSERT_FALSE(index.has_value());
  EXPECT_EQ(index.error().text(), GetParam().expected);
}

std::vector<RefusalCase> refusal_cases() {
  // a and b are globals and c is a local, so the symbol cases cover both display forms: "vornik .
  // . . a." and "local 1".
  const SymbolId a = global_id("a"), b = global_id("b"), c = local_id("x.py", "1");
  // Builds a→b Call edges that differ only in confidence, line and column. Two of them still
  // collide, which shows the edge key leaves those fields out.
  auto edge_ab = [&](Confidence conf, std::uint32_t line, std::uint32_t col) {
    Edge e = make_edge({a, b, RefRole::Call, conf});
    e.occ.line = line;
    e.occ.col = col;
    return e;
  };
  // Shares a's id but differs in name, kind and line. Refusing it shows that symbols are compared
  // by id alone.
  Symbol other_a = make_symbol(a, "other");
  other_a.kind = graph::SymbolKind::Class;
  other_a.line = 99;
  // Every a→b edge built here must produce this same key text, including the ones from edge_ab. So
  // make_edge's defaults have to match edge_ab's role and position.
  const std::string key_ab = make_edge({a, b}).key().debug_text();
  // In the list-order cases, c repeats at position 2 before a repeats at position 3, and a→b
  // repeats at position 2 before b→c repeats at position 3. The last case has repeats in both
  // lists, and the symbol repeat wins.
  return {
      {"symbol_with_other_fields", {{make_symbol(a, "a"), other_a}, {}}, "duplicate symbol id: vornik . . . a."},
      {"local_symbol", {{make_symbol(c, "c"), make_symbol(c, "c")}, {}}, "duplicate symbol id: local 1"},
      {"first_symbol_repetition_in_list_order",
       {{make_symbol(a, "a"), make_symbol(c, "c"), make_symbol(c, "c"), make_symbol(a, "a")}, {}},
       "duplicate symbol id: local 1"},
      {"edge_differing_in_confidence",
       {{}, {edge_ab(Confidence::Exact, 1, 0), edge_ab(Confidence::Heuristic, 1, 0)}},
       "duplicate edge key: " + key_ab},
      {"edge_differing_in_line_and_col",
       {{}, {edge_ab(Confidence::Exact, 1, 0), edge_ab(Confidence::Exact, 7, 3)}},
       "duplicate edge key: " + key_ab},
      {"first_edge_repetition_in_list_order",
       {{}, {make_edge({b, c}), make_edge({a, b}), make_edge({a, b}), make_edge({b, c})}},
       "duplicate edge key: " + key_ab},
      {"symbols_checked_before_edges",
       {{make_symbol(b, "b"), make_symbol(b, "b")}, {make_edge({a, b}), make_edge({a, b})}},
       "duplicate symbol id: vornik . . . b."},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, BuildRefusals, ::testing::ValuesIn(refusal_cases()),
                         [](const auto& info) { return info.param.name; });

// The first two edges differ only in byte (10 vs 9), and the second and third only in provenance.
// All three must survive the build, so byte and provenance are both part of the key.
TEST(Build, KeepsEdgesThatDifferOnlyInByteOrProvenance) {
  const SymbolId a = global_id("a"), b = global_id("b");
  auto index = build_ok({{},
                         {make_edge({a, b, RefRole::Call, Confidence::Exact, Provenance::ScopeGraph, "a.rs", 10}),
                          make_edge({a, b, RefRole::Call, Confidence::Exact, Provenance::ScopeGraph, "a.rs", 9}),
                          make_edge({a, b, RefRole::Call, Confidence::Exact, Provenance::SymbolTable, "a.rs", 9})}});
  // Results come back in key order, not input order. Byte 9 comes before byte 10, and at byte 9
  // SymbolTable comes before ScopeGraph.
  auto out = index.adjacent(EdgeSide::Outgoing, a, {});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0]->occ.byte, 9u);
  EXPECT_EQ(out[0]->provenance, Provenance::SymbolTable);
  EXPECT_EQ(out[1]->provenance, Provenance::ScopeGraph);
  EXPECT_EQ(out[2]->occ.byte, 10u);
}

// With no symbols or edges, every lookup must return null, an empty list, an empty page, or an
// ImpactResult equal to a default-constructed one.
TEST(Build, EmptyGraphAnswersNothing) {
  auto index = build_ok({});
  const SymbolId a = global_id("a");
  EXPECT_EQ(index.symbol(a), nullptr);
  EXPECT_TRUE(index.symbols_named("").empty());
  EXPECT_TRUE(index.ids_with_scip("vornik . . . a.").empty());
  EXPECT_TRUE(index.adjacent(EdgeSide::Incoming, a, {}).empty());
  EXPECT_TRUE(index.incoming(a, {}, std::nullopt, 4).items.empty());
  EXPECT_EQ(index.impact(a, {10, 10, {}}), ImpactResult{});
}

// --- canonical orders ------------------------------------------------------------------------

TEST(CanonicalOrder, IdentifiersGlobalFirstThenUnsignedBytesPrefixFirst) {
  // 'é' is 0xC3 0xA9: a signed comparison would put it before 'a'.
  std::vector<SymbolId> expected = {global_id("a"),        global_id("ab"),        global_id("z"),
                                    global_id("\xC3\xA9"), global_id("a", "swift"), local_id("a.py", "1"),
                                    local_id("a.py", "10"), local_id("b.py", "0")};
  // The expected list is the canonical order. Globals come before locals. Default-language names
  // compare as unsigned bytes with a prefix first ("a" before "ab", and "z" (0x7A) before the
  // 0xC3-led "é"). The swift "a" follows all of them. Locals "a.py"/"10" before "b.py"/"0" show
  // that the file decides before the id.
  graph::Vornik g;
  // Giving every symbol the same name makes symbols_named return all of them, so its order can be
  // checked.
  for (const SymbolId& id : expected) g.symbols.push_back(make_symbol(id, "same"));
  // A fixed seed makes the shuffle, and any failure it causes, repeat from run to run.
  std::mt19937 rng(7);
  std::shuffle(g.symbols.begin(), g.symbols.end(), rng);
  auto index = build_ok(std::move(g));
  std::vector<SymbolId> named;
  for (const Symbol* s : index.symbols_named("same")) named.push_back(s->id);
  EXPECT_EQ(named, expected);
  // ids() must follow the same canonical order as the name lookup.
  EXPECT_TRUE(std::ranges::equal(index.ids(), expected));
}

TEST(CanonicalOrder, EdgeKeysFieldByField) {
  const SymbolId a = global_id("a"), b = global_id("b"), c = local_id("a.py", "1");
  // Each edge is the next in key order: to, role, file bytes (prefix, unsigned), byte as number, provenance.
  std::vector<Edge> expected = {
      make_edge({a, a, RefRole::Write}),
      make_edge({a, b, RefRole::Call, Confidence::Exact, Provenance::External, "a.rs", 5}),
      make_edge({a, b, RefRole::Call, Confidence::Exact, Provenance::SymbolTable, "a.rs", 9}),
      make_edge({a, b, RefRole::Call, Confidence::Exact, Provenance::SymbolTable, "a.rs", 10}),
      make_edge({a, b, RefRole::Call, Confidence::Exact, Provenance::ScopeGraph, "a.rs", 10}),
      make_edge({a, b, RefRole::Call, Confidence::Exact, Provenance::SymbolTable, "a.rs0", 0}),
      make_edge({a, b, RefRole::Call, Confidence::Exact, Provenance::SymbolTable, "b", 0}),
      make_edge({a, b, RefRole::Call, Confidence::Exact, Provenance::SymbolTable, "\xC3\xA9", 0}),
      make_edge({a, b, RefRole::IsImplementation}),
      make_edge({a, b, RefRole::Write}),
      make_edge({a, c, RefRole::Call}),
  };
  // Edges only, with no symbols: the build accepts edges whose endpoints have no Symbol.
  graph::Vornik g{{}, expected};
  std::mt19937 rng(3);
  std::shuffle(g.edges.begin(), g.edges.end(), rng);
  auto index = build_ok(std::move(g));
  std::vector<Edge> out;
  // Every expected edge starts at a, so outgoing adjacency of a returns the whole list in key
  // order. In that list, byte 9 precedes byte 10 (as text "10" would sort first), role Call
  // precedes IsImplementation and Write, and the local target comes last.
  for (const Edge* e : index.adjacent(EdgeSide::Outgoing, a, {})) out.push_back(*e);
  EXPECT_EQ(out, expected);
}

// cmp_edge_to_key compares an edge against a key without building the edge's own key. It must
// agree with comparing two built keys for every ordered pair of edges, including each edge against
// itself.
TEST(CanonicalOrder, EdgeComparedInPlaceMatchesKeyOrder) {
  std::mt19937 rng(11);
  auto g = random_graph(rng, 6, 60);
  for (const Edge& x : g.edges)
    for (const Edge& y : g.edges) ASSERT_EQ(cmp_edge_to_key(x, y.key()), cmp_edge_keys(x.key(), y.key()));
}

// --- lookups ---------------------------------------------------------------------------------

// Two globals differing only in language, two locals differing only in file, a bare endpoint,
// a symbol that is also an endpoint, a qualified name, an empty name.
graph::Vornik lookup_graph() {
  graph::Vornik g;
  // Two globals named f differing only in language, two locals with id "1" differing only in file,
  // "F" for case sensitivity, a qualified name, and an empty name.
  g.symbols = {make_symbol(global_id("f", "swift"), "f"), make_symbol(local_id("b.py", "1"), "f"),
               make_symbol(global_id("f"), "f"),          make_symbol(local_id("a.py", "1"), "F"),
               make_symbol(global_id("q"), "mod::q"),     make_symbol(global_id("e"), "")};
  // "endpoint" appears only as an edge end and has no Symbol. Its edges link global f to the swift
  // f.
  g.edges = {make_edge({global_id("f"), global_id("endpoint")}),
             make_edge({global_id("endpoint"), global_id("f", "swift")})};
  return g;
}

struct LookupCase {
  std::string name;
  // ByName goes through symbols_named, and ByScip goes through ids_with_scip.
  enum class Kind { ByName, ByScip } kind;
  std::string text;
  std::vector<SymbolId> expected;
  friend void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }
};

class Lookups : public ::testing::TestWithParam<LookupCase> {};

TEST_P(Lookups, FindExactlyTheListedIdsInOrder) {
  // Built once and shared by every parameter instance. It is const, and lookups only read it.
  static const GraphIndex index = build_ok(lookup_graph());
  const LookupCase& c = GetParam();
  std::vector<SymbolId> found;
  if (c.kind == LookupCase::Kind::ByName)
    for (const Symbol* s : index.symbols_named(c.text)) found.push_back(s->id);
  else
    for (const SymbolId* id : index.ids_with_scip(c.text)) found.push_back(*id);
  EXPECT_EQ(found, c.expected);
}

using K = LookupCase::Kind;
// The name "f" returns ids in canonical order, not list order. The scip string leaves out the
// language and the local file, so one string matches both variants. The double-spaced text finds
// nothing because the scip text is matched as given, not parsed.
INSTANTIATE_TEST_SUITE_P(
    Cases, Lookups,
    ::testing::Values(
        LookupCase{"name_in_id_order_globals_first", K::ByName, "f",
                   {global_id("f"), global_id("f", "swift"), local_id("b.py", "1")}},
        LookupCase{"name_is_case_sensitive", K::ByName, "F", {local_id("a.py", "1")}},
        LookupCase{"name_is_not_split", K::ByName, "q", {}},
        LookupCase{"qualified_name_whole", K::ByName, "mod::q", {global_id("q")}},
        LookupCase{"empty_name", K::ByName, "", {global_id("e")}},
        LookupCase{"endpoint_has_no_name", K::ByName, "endpoint", {}},
        LookupCase{"scip_lists_both_languages_once", K::ByScip, "vornik . . . f.",
                   {global_id("f"), global_id("f", "swift")}},
        LookupCase{"scip_lists_both_files", K::ByScip, "local 1", {local_id("a.py", "1"), local_id("b.py", "1")}},
        LookupCase{"scip_finds_bare_endpoint", K::ByScip, "vornik . . . endpoint.", {global_id("endpoint")}},
        LookupCase{"scip_not_parsed", K::ByScip, "vornik  . . f.", {}},
        LookupCase{"scip_unknown", K::ByScip, "local 2", {}}),
    [](const auto& info) { return info.param.name; });

// symbol() needs the exact id, including language. The bare endpoint has no symbol, yet adjacency
// still finds its one incoming and one outgoing edge.
TEST(Lookups, SymbolByIdIsExactAndSkipsBareEndpoints) {
  auto index = build_ok(lookup_graph());
  ASSERT_NE(index.symbol(global_id("f", "swift")), nullptr);
  EXPECT_EQ(index.symbol(global_id("f", "swift"))->id, global_id("f", "swift"));
  EXPECT_EQ(index.symbol(global_id("f"))->id, global_id("f"));
  EXPECT_EQ(index.symbol(global_id("f", "go")), nullptr);
  EXPECT_EQ(index.symbol(global_id("endpoint")), nullptr);
  EXPECT_EQ(index.symbol(local_id("c.py", "1")), nullptr);
  EXPECT_EQ(index.adjacent(EdgeSide::Incoming, global_id("endpoint"), {}).size(), 1u);
  EXPECT_EQ(index.adjacent(EdgeSide::Outgoing, global_id("endpoint"), {}).size(), 1u);
}

// Two builds from the same graph in different list orders must give identical ids, scip lookups
// and adjacency lists. The same rng drives both shuffles, so a failure repeats.
TEST(Lookups, InputOrderNeverShows) {
  std::mt19937 rng(5);
  for (int round = 0; round < 50; ++round) {
    auto g = random_graph(rng, 8, 30);
    auto shuffled = g;
    std::shuffle(shuffled.symbols.begin(), shuffled.symbols.end(), rng);
    std::shuffle(shuffled.edges.begin(), shuffled.edges.end(), rng);
    auto x = build_ok(std::move(g));
    auto y = build_ok(std::move(shuffled));
    ASSERT_TRUE(std::ranges::equal(x.ids(), y.ids()));
    for (const SymbolId& id : x.ids()) {
      EXPECT_EQ(scips(x.ids_with_scip(id.to_scip_string())), scips(y.ids_with_scip(id.to_scip_string())));
      for (EdgeSide side : {EdgeSide::Incoming, EdgeSide::Outgoing}) {
        auto ex = x.adjacent(side, id, {}), ey = y.adjacent(side, id, {});
        ASSERT_EQ(ex.size(), ey.size());
        // Edges are compared by value, because each index holds its own copies.
        for (std::size_t i = 0; i < ex.size(); ++i) EXPECT_EQ(*ex[i], *ey[i]);
      }
    }
  }
}

}  // namespace
}  // namespace vornik::query::testing
