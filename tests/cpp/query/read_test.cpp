// Edge adjacency under filters, and paged reads against it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fixtures.hpp"
#include "query/index.hpp"

namespace vornik::query::testing {
namespace {

// The literal answer: every edge touching `id` on `side` that passes, sorted by key.
std::vector<Edge> brute_adjacent(const graph::Vornik& g, EdgeSide side, const SymbolId& id, const EdgeFilter& f) {
  // Incoming matches on the edge's target and outgoing on its source. Sorting by key gives the
  // order the index must reproduce.
  std::vector<Edge> out;
  for (const Edge& e : g.edges)
    if ((side == EdgeSide::Incoming ? e.to : e.from) == id && f.passes(e)) out.push_back(e);
  std::ranges::sort(out, [](const Edge& a, const Edge& b) { return a.key() < b.key(); });
  return out;
}

// Dereferences result pointers so they can be compared with the brute-force copies.
std::vector<Edge> copies(const std::vector<const Edge*>& edges) {
  std::vector<Edge> out;
  for (const Edge* e : edges) out.push_back(*e);
  return out;
}

// Sends the read to incoming or outgoing according to side, so one loop covers both.
Page read(const GraphIndex& index, EdgeSide side, const SymbolId& id, const EdgeFilter& f,
          const std::optional<EdgeKey>& after, std::size_t limit) {
  return side == EdgeSide::Incoming ? index.incoming(id, f, after, limit) : index.outgoing(id, f, after, limit);
}

// Four confidence levels × 2 roles × 2 provenances gives 16 a→b edges, each with its own byte so
// no keys collide.
TEST(Adjacent, FilterTestsAreIndependentAndConfidenceIsAtLeast) {
  const SymbolId a = global_id("a"), b = global_id("b");
  std::vector<Edge> edges;
  std::uint64_t byte = 0;
  for (int c = 0; c < 4; ++c)
    for (RefRole r : {RefRole::Call, RefRole::Read})
      for (Provenance p : {Provenance::SymbolTable, Provenance::ScopeGraph})
        edges.push_back(make_edge({a, b, r, static_cast<Confidence>(c), p, "a.rs", byte++}));
  auto index = *GraphIndex::build({{}, edges});
  auto count = [&](EdgeFilter f) { return index.adjacent(EdgeSide::Incoming, b, f).size(); };
  EXPECT_EQ(count({}), 16u);
  // at_least keeps the named level and those above it. 12 of the 16 edges means three of the four
  // levels pass, and Exact alone keeps 4.
  EXPECT_EQ(count(at_least(Confidence::NameOnly)), 12u);
  EXPECT_EQ(count(at_least(Confidence::Exact)), 4u);
  // EdgeFilter fields are confidence, role and provenance. A nullopt provenance leaves that test
  // off, so all 8 Read edges pass.
  EXPECT_EQ(count({Confidence::Heuristic, RefRole::Read, std::nullopt}), 8u);
  const EdgeFilter both{Confidence::Scoped, RefRole::Call, Provenance::ScopeGraph};
  // Of the four Call/ScopeGraph edges, only the two in the top two confidence levels pass.
  EXPECT_EQ(count(both), 2u);
  for (const Edge* e : index.adjacent(EdgeSide::Incoming, b, both))
    EXPECT_TRUE(e->confidence >= Confidence::Scoped && e->role == RefRole::Call &&
                e->provenance == Provenance::ScopeGraph);
}

// Checks every id from random_graph_ids, on both sides, under every filter from all_filters.
TEST(Adjacent, MatchesBruteForceOnRandomGraphsUnderEveryFilter) {
  std::mt19937 rng(1);
  const auto filters = all_filters();
  for (int round = 0; round < 40; ++round) {
    auto g = random_graph(rng, 6, 40);
    auto index = *GraphIndex::build(g);
    for (const SymbolId& id : random_graph_ids(6))
      for (EdgeSide side : {EdgeSide::Incoming, EdgeSide::Outgoing})
        for (const EdgeFilter& f : filters)
          ASSERT_EQ(copies(index.adjacent(side, id, f)), brute_adjacent(g, side, id, f));
  }
}

TEST(Paging, PagesConcatenateToTheAdjacentListUnderEveryFilter) {
  std::mt19937 rng(2);
  const auto filters = all_filters();
  for (int round = 0; round < 25; ++round) {
    auto index = *GraphIndex::build(random_graph(rng, 5, 40));
    for (const SymbolId& id : random_graph_ids(5))
      for (EdgeSide side : {EdgeSide::Incoming, EdgeSide::Outgoing})
        for (const EdgeFilter& f : filters)
          for (std::size_t limit : {1u, 2u, 3u, 7u}) {
            const auto full = copies(index.adjacent(side, id, f));
            std::vector<Edge> joined;
            std::optional<EdgeKey> after;
            // Follows cursors until a page comes back without one, collecting every item along the
            // way.
            for (std::size_t pages = 0;; ++pages) {
              // Each non-final page holds at least one item, so more pages than there are edges
              // means the cursor is not advancing.
              ASSERT_LE(pages, full.size()) << "paging does not end";
              Page page = read(index, side, id, f, after, limit);
              ASSERT_LE(page.items.size(), limit);
              joined.insert(joined.end(), page.items.begin(), page.items.end());
              if (!page.next) break;
              // A cursor may only follow a full page.
              ASSERT_EQ(page.items.size(), limit);
              // The cursor is the key of the page's last item, so the next read starts strictly
              // after it.
              ASSERT_EQ(*page.next, page.items.back().key());
              after = page.next;
            }
            ASSERT_EQ(joined, full);
          }
  }
}

// Cursors need not be keys of existing edges. Any key must start the page at the first passing
// edge strictly after it.
TEST(Paging, AnyCursorStartsAfterItsKey) {
  std::mt19937 rng(4);
  for (int round = 0; round < 40; ++round) {
    auto g = random_graph(rng, 5, 30);
    auto index = *GraphIndex::build(g);
    auto ids = random_graph_ids(5);
    // Cursors: keys of existing edges, and keys between or beyond them (other file, byte, ends).
    std::vector<EdgeKey> cursors;
    for (const Edge& e : g.edges) {
      EdgeKey k = e.key();
      cursors.push_back(k);
      // Raising the byte gives a key that may fall between or beyond existing ones.
      k.occurrence_byte += 100;
      cursors.push_back(k);
      // "a.rs0" sorts just after "a.rs" under the prefix-first rule.
      k.occurrence_file = "a.rs0";
      cursors.push_back(k);
    }
    // Adds keys of edges that are not in the graph, one built from the last id and one from local
    // "~" ids.
    cursors.push_back(make_edge({ids.back(), ids.back()}).key());
    cursors.push_back(make_edge({local_id("~", "~"), local_id("~", "~")}).key());
    for (const SymbolId& id : ids)
      for (EdgeSide side : {EdgeSide::Incoming, EdgeSide::Outgoing})
        for (const EdgeKey& after : cursors) {
          auto full = brute_adjacent(g, side, id, at_least(Confidence::NameOnly));
          // Keeps only edges whose key is strictly greater than the cursor.
          std::erase_if(full, [&](const Edge& e) { return !(e.key() > after); });
          Page page = read(index, side, id, at_least(Confidence::NameOnly), after, 2);
          std::vector<Edge> head(full.begin(), full.begin() + std::min<std::ptrdiff_t>(2, std::ssize(full)));
          ASSERT_EQ(page.items, head);
          // A cursor is returned only when more than two passing edges remain.
          ASSERT_EQ(page.next.has_value(), full.size() > 2);
        }
  }
}

TEST(Paging, BoundaryCounts) {
  const SymbolId root = global_id("root");
  // The first `passing` edges are Exact and the rest Heuristic. Each comes from a distinct global
  // cN, so no keys collide.
  auto index_with = [&](std::size_t passing, std::size_t rejected) {
    graph::Vornik g;
    for (std::size_t i = 0; i < passing + rejected; ++i)
      g.edges.push_back(make_edge({global_id("c" + std::to_string(i)), root, RefRole::Call,
                                   i < passing ? Confidence::Exact : Confidence::Heuristic}));
    return *GraphIndex::build(std::move(g));
  };
  const EdgeFilter exact = at_least(Confidence::Exact);
  // Exactly page_limit passing edges: one full page, no cursor, however many edges fail.
  auto exactly = index_with(3, 5).incoming(root, exact, std::nullopt, 3);
  EXPECT_EQ(exactly.items.size(), 3u);
  EXPECT_FALSE(exactly.next);
  // One more: a full page with a cursor, then the one remaining edge without.
  auto more = index_with(4, 5);
  auto first = more.incoming(root, exact, std::nullopt, 3);
  ASSERT_TRUE(first.next);
  auto rest = more.incoming(root, exact, first.next, 3);
  EXPECT_EQ(rest.items.size(), 1u);
  EXPECT_FALSE(rest.next);
  // Unknown ids and a zero limit give empty pages.
  EXPECT_EQ(more.incoming(global_id("nobody"), {}, std::nullopt, 3), Page{});
  // A zero limit returns an empty page even though edges exist.
  EXPECT_EQ(more.incoming(root, {}, std::nullopt, 0), Page{});
}

TEST(Paging, SelfLoopIsOnBothSides) {
  const SymbolId a = global_id("a");
  // An edge from a to a must be listed once on each side.
  auto index = *GraphIndex::build({{}, {make_edge({a, a})}});
  EXPECT_EQ(index.incoming(a, {}, std::nullopt, 5).items.size(), 1u);
  EXPECT_EQ(index.outgoing(a, {}, std::nullopt, 5).items.size(), 1u);
}

}  // namespace
}  // namespace vornik::query::testing
