// The impact walk: named cases, and many random graphs against a plain breadth-first search.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "fixtures.hpp"
#include "query/index.hpp"

namespace vornik::query::testing {
namespace {

// The walk written the plain way: ordered maps of identifiers, every edge scanned per frontier entry.
ImpactResult brute_impact(const graph::Vornik& g, const SymbolId& root, const ImpactParams& params) {
  // The best edge found so far into one caller on this level: the edge, the frontier node it leads
  // to, and the weaker of the edge's and that node's path confidence.
  struct Candidate {
    Edge edge;
    SymbolId parent;
    Confidence path_confidence;
  };
  // Preference order: higher path confidence, then the smaller edge key, then the smaller parent.
  auto better = [](const Candidate& n, const Candidate& p) {
    if (n.path_confidence != p.path_confidence) return n.path_confidence > p.path_confidence;
    if (n.edge.key() != p.edge.key()) return n.edge.key() < p.edge.key();
    return n.parent < p.parent;
  };
  ImpactResult result;
  // Root is visited from the start, so self-loops and cycles back to root never add it as a row.
  std::set<SymbolId> visited{root};
  std::vector<std::pair<SymbolId, Confidence>> frontier{{root, Confidence::Exact}};
  // Each pass is one depth level: gather candidates, check the bounds, accept.
  for (std::uint32_t depth = 0;;) {
    std::map<SymbolId, Candidate> candidates;
    for (const auto& [symbol, confidence] : frontier)
      for (const Edge& e : g.edges) {
        // The walk runs against edge direction: an edge into a frontier node makes its `from` a
        // candidate caller.
        if (e.to != symbol || !params.filter.passes(e) || visited.contains(e.from)) continue;
        Candidate c{e, symbol, std::min(e.confidence, confidence)};
        auto it = candidates.find(e.from);
        if (it == candidates.end()) candidates.emplace(e.from, c);
        else if (better(c, it->second)) it->second = c;
      }
    // The empty check comes before the depth check, so reaching max_depth is truncation only when
    // callers remain; with max_depth 0 a self-loop alone gives false and a real caller gives true.
    if (candidates.empty()) return result;
    if (depth == params.max_depth) {
      result.truncated = true;
      return result;
    }
    // Rows still allowed under the limit, clamped at zero.
    std::size_t remaining = result.steps.size() >= params.limit ? 0 : params.limit - result.steps.size();
    ++depth;
    frontier.clear();
    // The map iterates in identifier order, so when the limit cuts a level the smallest
    // identifiers are kept.
    for (auto& [id, c] : candidates) {
      if (frontier.size() == remaining) break;
      visited.insert(id);
      frontier.emplace_back(id, c.path_confidence);
      result.steps.push_back({id, c.parent, depth, c.path_confidence, c.edge});
    }
    // Truncated only if a candidate was left out; filling the limit exactly, as in
    // limit_exactly_all, is not truncation.
    if (candidates.size() > remaining) {
      result.truncated = true;
      return result;
    }
  }
}

// Independent facts about a walk's rows: shortest depth, and best-of-weakest confidence over
// shortest chains, computed level by level over all passing edges.
void expect_shortest_paths(const graph::Vornik& g, const SymbolId& root, const ImpactParams& params,
                           const ImpactResult& result) {
  // Maps each reached identifier to its shortest depth and the best path confidence over chains of
  // that depth; root starts at depth 0, Exact.
  std::map<SymbolId, std::pair<std::uint32_t, Confidence>> best{{root, {0, Confidence::Exact}}};
  std::vector<SymbolId> level{root};
  for (std::uint32_t depth = 1; !level.empty(); ++depth) {
    std::map<SymbolId, Confidence> next;
    for (const SymbolId& to : level)
      for (const Edge& e : g.edges)
        if (e.to == to && params.filter.passes(e) && !best.contains(e.from)) {
          // Weakest link of the chain, then the strongest such value across all parents on the
          // previous level, independent of any tie-breaking between edges.
          Confidence c = std::min(e.confidence, best[to].second);
          auto [it, is_new] = next.emplace(e.from, c);
          if (!is_new) it->second = std::max(it->second, c);
        }
    level.clear();
    for (auto& [id, c] : next) {
      best[id] = {depth, c};
      level.push_back(id);
    }
  }
  // Every row must be a symbol this search reaches, at its shortest depth and best confidence,
  // joined to its parent by a passing edge.
  for (const ImpactStep& step : result.steps) {
    ASSERT_TRUE(best.contains(step.symbol));
    EXPECT_EQ(step.depth, best[step.symbol].first);
    EXPECT_EQ(step.path_confidence, best[step.symbol].second);
    EXPECT_EQ(step.via.from, step.symbol);
    EXPECT_EQ(step.via.to, step.parent);
    EXPECT_TRUE(params.filter.passes(step.via));
  }
  EXPECT_LE(result.steps.size(), params.limit);
  // Only an untruncated walk must list every reachable symbol; best also holds root, hence the
  // minus one.
  if (!result.truncated) {
    EXPECT_EQ(result.steps.size(), best.size() - 1);  // every symbol that reaches root
  }
}

TEST(Impact, MatchesPlainWalkOnRandomGraphs) {
  std::mt19937 rng(6);
  const auto filters = all_filters();
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  int truncated_seen = 0;
  // Each round uses 2 to 10 nodes and asks for up to 4n - 1 edges; roots may be the
  // never-in-the-graph identifier.
  for (int round = 0; round < 4000; ++round) {
    const std::size_t nodes = 2 + pick(9);
    auto g = random_graph(rng, nodes, pick(nodes * 4));
    auto index = *GraphIndex::build(g);
    auto ids = random_graph_ids(nodes);
    for (int query = 0; query < 4; ++query) {
      const SymbolId& root = ids[pick(ids.size())];
      // One query in three uses an arbitrary filter from the full list, the rest a plain minimum
      // confidence.
      EdgeFilter filter = pick(3) == 0 ? filters[pick(filters.size())] : at_least(static_cast<Confidence>(pick(4)));
      // Limit 0..7 and depth 0..5, with one query in four made effectively unbounded in depth.
      ImpactParams params{pick(8), static_cast<std::uint32_t>(pick(6)), filter};
      if (pick(4) == 0) params.max_depth = 0xFFFFFFFFu;
      ImpactResult got = index.impact(root, params);
      // Rows, their order and the truncated flag must all equal the plain walk; the round number
      // locates a failure.
      ASSERT_EQ(got, brute_impact(g, root, params)) << "round " << round;
      expect_shortest_paths(g, root, params, got);
      truncated_seen += got.truncated;
    }
  }
  // Guards that the random limits and depths actually cut walks short.
  EXPECT_GT(truncated_seen, 1000);  // the bounds were exercised
}

struct WalkCase {
  std::string name;
  std::vector<EdgeSpec> edges;
  std::size_t limit;
  std::uint32_t max_depth;
  // Rows as "symbol<-parent@depth:confidence".
  std::vector<std::string> rows;
  bool truncated;
  // Lets gtest print a case by its name.
  friend void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }
};

// Reads the last descriptor of a global identifier, so every node here must be global; the
// trailing "/byte" of the chosen edge shows which parallel edge won.
std::string row_text(const ImpactStep& s) {
  auto name = [](const SymbolId& id) { return id.as_global()->descriptors.back().name; };
  return name(s.symbol) + "<-" + name(s.parent) + "@" + std::to_string(s.depth) + ":" +
         std::string(graph::name_of(s.path_confidence)) + "/" + std::to_string(s.via.occ.byte);
}

class ImpactCases : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ImpactCases, GiveTheseRows) {
  const WalkCase& c = GetParam();
  graph::Vornik g;
  for (const EdgeSpec& spec : c.edges) g.edges.push_back(make_edge(spec));
  auto index = *GraphIndex::build(std::move(g));
  // A default-constructed filter; only limit and max_depth vary per case.
  ImpactResult result = index.impact(global_id("root"), {c.limit, c.max_depth, {}});
  std::vector<std::string> rows;
  for (const ImpactStep& s : result.steps) rows.push_back(row_text(s));
  EXPECT_EQ(rows, c.rows);
  EXPECT_EQ(result.truncated, c.truncated);
}

const SymbolId kRoot = global_id("root");
// Tie-breaking cases rely on "a" sorting before "b" and "p1" before "p2".
const SymbolId kA = global_id("a"), kB = global_id("b"), kX = global_id("x"), kY = global_id("y");
const SymbolId kP1 = global_id("p1"), kP2 = global_id("p2"), kS = global_id("s");
constexpr auto E = Confidence::Exact, N = Confidence::NameOnly, H = Confidence::Heuristic;
// A Call edge in "a.rs" whose confidence and byte vary; the byte marks which edge a row came
// through.
EdgeSpec at(SymbolId from, SymbolId to, Confidence c, std::uint64_t byte) {
  return {std::move(from), std::move(to), RefRole::Call, c, Provenance::SymbolTable, "a.rs", byte};
}

// Traces: in higher_path_confidence s is reached through p1 (Exact, byte 5) rather than p2
// (NameOnly, byte 2), since confidence outranks the smaller key; in weak_parent_caps s gets
// min(Heuristic, Exact) = Heuristic; of the parallel NameOnly edges the byte-3 key is smaller; in
// the cycle the edge from root into a is not followed because root is visited.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImpactCases,
    ::testing::Values(
        WalkCase{"max_depth_zero_with_caller", {at(kA, kRoot, E, 0)}, 5, 0, {}, true},
        WalkCase{"max_depth_zero_self_loop_only", {at(kRoot, kRoot, E, 0)}, 5, 0, {}, false},
        WalkCase{"self_loop_only", {at(kRoot, kRoot, E, 0)}, 5, 5, {}, false},
        WalkCase{"limit_zero", {at(kA, kRoot, E, 0)}, 0, 5, {}, true},
        WalkCase{"limit_one_takes_smaller_id", {at(kB, kRoot, E, 0), at(kA, kRoot, E, 1)}, 1, 5,
                 {"a<-root@1:Exact/1"}, true},
        WalkCase{"chain_depth_one", {at(kX, kY, E, 0), at(kY, kRoot, E, 1)}, 9, 1, {"y<-root@1:Exact/1"}, true},
        WalkCase{"chain_depth_two", {at(kX, kY, N, 0), at(kY, kRoot, E, 1)}, 9, 2,
                 {"y<-root@1:Exact/1", "x<-y@2:NameOnly/0"}, false},
        WalkCase{"limit_exactly_all", {at(kX, kY, E, 0), at(kY, kRoot, E, 1)}, 2, 9,
                 {"y<-root@1:Exact/1", "x<-y@2:Exact/0"}, false},
        WalkCase{"limit_one_short", {at(kX, kY, E, 0), at(kY, kRoot, E, 1)}, 1, 9, {"y<-root@1:Exact/1"}, true},
        WalkCase{"higher_path_confidence_wins_over_smaller_key",
                 {at(kP1, kRoot, E, 0), at(kP2, kRoot, E, 1), at(kS, kP1, E, 5), at(kS, kP2, N, 2)}, 9, 9,
                 {"p1<-root@1:Exact/0", "p2<-root@1:Exact/1", "s<-p1@2:Exact/5"}, false},
        WalkCase{"weak_parent_caps_path", {at(kP1, kRoot, H, 0), at(kS, kP1, E, 5)}, 9, 9,
                 {"p1<-root@1:Heuristic/0", "s<-p1@2:Heuristic/5"}, false},
        WalkCase{"equal_confidence_smaller_key_wins", {at(kA, kRoot, N, 7), at(kA, kRoot, N, 3)}, 9, 9,
                 {"a<-root@1:NameOnly/3"}, false},
        WalkCase{"cycle_through_root",
                 {at(kB, kRoot, E, 0), at(kA, kB, E, 1), at(kRoot, kA, E, 2)}, 9, 9,
                 {"b<-root@1:Exact/0", "a<-b@2:Exact/1"}, false}),
    [](const auto& info) { return info.param.name; });

// Neither an unknown root nor a node with no callers gives rows or truncation, even with limit and
// depth 0, because no candidate exists.
TEST(Impact, UnknownRootGivesNothingWhateverTheBounds) {
  auto index = *GraphIndex::build({{}, {make_edge({kA, kB})}});
  EXPECT_EQ(index.impact(global_id("nobody"), {0, 0, {}}), ImpactResult{});
  EXPECT_EQ(index.impact(kA, {0, 0, {}}), ImpactResult{});
}

// Each caller has a Call edge, Exact for odd i and Heuristic for even, plus a Heuristic Read edge,
// so the default filter reaches all 1000 and at_least(Exact) only the 500 odd ones; the limit of
// 5000 never cuts.
TEST(Impact, ManyPagesOfCallersGiveEveryCaller) {
  graph::Vornik g;
  for (int i = 0; i < 1000; ++i) {
    g.edges.push_back(make_edge({global_id("c" + std::to_string(i)), kRoot, RefRole::Call,
                                 i % 2 ? Confidence::Exact : Confidence::Heuristic}));
    g.edges.push_back(make_edge({global_id("c" + std::to_string(i)), kRoot, RefRole::Read, Confidence::Heuristic}));
  }
  // The copy is taken before the move so the plain walk sees the same edges.
  auto brute_graph = g;
  auto index = *GraphIndex::build(std::move(g));
  for (EdgeFilter f : {EdgeFilter{}, at_least(Confidence::Exact)}) {
    ImpactParams params{5000, 3, f};
    ImpactResult got = index.impact(kRoot, params);
    EXPECT_EQ(got.steps.size(), f.min_confidence == Confidence::Exact ? 500u : 1000u);
    EXPECT_EQ(got, brute_impact(brute_graph, kRoot, params));
  }
}

}  // namespace
}  // namespace vornik::query::testing
