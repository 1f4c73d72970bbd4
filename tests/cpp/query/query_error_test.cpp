// The texts of the query error, as the Python caller sees them.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "fixtures.hpp"
#include "query/index.hpp"

namespace vornik::query::testing {
namespace {

// Returns "built" on success, so an accepted graph fails the text comparison with a readable
// value.
std::string refusal(graph::Vornik g) {
  auto index = GraphIndex::build(std::move(g));
  return index ? std::string("built") : index.error().text();
}

// The key's debug form lists from, to, role, occurrence file, byte and provenance in that order.
// Confidence, line and column do not appear.
TEST(QueryErrorText, DuplicateEdgeKeyShowsTheKeyDebugForm) {
  const SymbolId from = local_id("a.py", "1"), to = local_id("a.py", "2");
  // The same edge is listed twice, so its key repeats.
  Edge e = make_edge({from, to, RefRole::Call, Confidence::Exact, Provenance::ScopeGraph, "a.py", 10});
  EXPECT_EQ(refusal({{}, {e, e}}),
            "duplicate edge key: EdgeKey { from: SymbolId(Local { file: \"a.py\", id: \"1\" }), "
            "to: SymbolId(Local { file: \"a.py\", id: \"2\" }), role: Call, occurrence_file: \"a.py\", "
            "occurrence_byte: 10, provenance: ScopeGraph }");
}

// The file text checks escaping: the quote, backslash, tab and newline come out as \", \\, \t and
// \n. The UTF-8 bytes of é pass through unchanged, and byte 0 is still printed.
TEST(QueryErrorText, GlobalIdsEscapesAndZeroByte) {
  const SymbolId f = SymbolId::global(
      "rust", {symbol::Descriptor::namespace_("a"), symbol::Descriptor::term("f"), symbol::Descriptor::method("m")});
  Edge e = make_edge({f, SymbolId::global("c", {}), RefRole::Read, Confidence::Exact, Provenance::LocalType,
                      "q\"b\\t\tn\n\xC3\xA9", 0});
  // An empty package shows all three fields as empty strings, and a method descriptor carries an
  // empty disambiguator.
  EXPECT_EQ(refusal({{}, {e, e}}),
            "duplicate edge key: EdgeKey { from: SymbolId(Global { scheme: \"vornik\", package: Package { "
            "manager: \"\", name: \"\", version: \"\" }, lang: \"rust\", descriptors: [Namespace(\"a\"), "
            "Term(\"f\"), Method { name: \"m\", disambiguator: MethodDisambiguator(\"\") }] }), "
            "to: SymbolId(Global { scheme: \"vornik\", package: Package { manager: \"\", name: \"\", version: "
            "\"\" }, lang: \"c\", descriptors: [] }), role: Read, occurrence_file: \"q\\\"b\\\\t\\tn\\n\xC3\xA9\", "
            "occurrence_byte: 0, provenance: LocalType }");
}

TEST(QueryErrorText, DuplicateSymbolIdShowsTheDisplayStringOnly) {
  // The display string leaves out the language and the local file, so these read alike.
  const std::string global =
      refusal({{make_symbol(global_id("f", "go"), "f"), make_symbol(global_id("f", "go"), "g")}, {}});
  // A rust id is expected here for a go duplicate, which works only because the display string
  // drops the language.
  EXPECT_EQ(global, "duplicate symbol id: " + global_id("f", "rust").to_scip_string());
  EXPECT_EQ(refusal({{make_symbol(local_id("x.py", "7"), "a"), make_symbol(local_id("x.py", "7"), "a")}, {}}),
            "duplicate symbol id: " + local_id("y.py", "7").to_scip_string());
}

// debug_text wraps the variant name around the payload's own debug form.
TEST(QueryErrorText, DebugFormNamesTheVariant) {
  auto e = QueryError::duplicate_symbol_id(local_id("a.py", "1"));
  EXPECT_EQ(e.debug_text(), "DuplicateSymbolId(SymbolId(Local { file: \"a.py\", id: \"1\" }))");
  EXPECT_EQ(e.kind(), QueryError::Kind::DuplicateSymbolId);
  auto k = QueryError::duplicate_edge_key(make_edge({local_id("a.py", "1"), local_id("a.py", "1")}).key());
  EXPECT_TRUE(k.debug_text().starts_with("DuplicateEdgeKey(EdgeKey { from: "));
  EXPECT_TRUE(k.debug_text().ends_with(" })"));
}

// A graph past 32-bit positions cannot be built in a test; the bound and the error it gives can.
TEST(QueryErrorText, TooLargeGraphIsRefusedNotWrapped) {
  // kMax is 2^32 − 1.
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  const struct {
    std::size_t symbols, edges;
    bool fits;
  } cases[] = {
      {0, 0, true},
      {kMax - 1, 0, true},
      {kMax, 0, false},
      {0, kMax / 2, true},  // 2 * (2^31 - 1) = kMax - 1
      {1, kMax / 2, false},
      {0, kMax / 2 + 1, false},
      {0, std::numeric_limits<std::size_t>::max() / 2 + 1, false},  // 2 * edges wraps
      {std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(fits_positions(c.symbols, c.edges), c.fits) << c.symbols << " " << c.edges;

  // 5000000000 exceeds 32 bits and must be printed in full, not truncated.
  const QueryError e = QueryError::too_large({5000000000, 7});
  EXPECT_EQ(e.kind(), QueryError::Kind::TooLarge);
  EXPECT_EQ(e.text(), "graph too large: 5000000000 symbols and 7 edges do not fit the index's 32-bit positions");
  EXPECT_EQ(e.debug_text(), "TooLarge { symbols: 5000000000, edges: 7 }");
}

}  // namespace
}  // namespace vornik::query::testing
