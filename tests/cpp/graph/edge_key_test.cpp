// Edge identity: what Edge::key keeps, the canonical edge order and the debug text of a key.
#include <gtest/gtest.h>

#include <algorithm>

#include "graph/types.hpp"

namespace vornik::graph {
namespace {

using symbol::Descriptor;

Edge edge(std::string file, std::uint64_t byte, Provenance provenance = Provenance::SymbolTable) {
  Edge e;
  e.from = SymbolId::global("rust", {Descriptor::namespace_("a"), Descriptor::term("caller")});
  e.to = SymbolId::global("rust", {Descriptor::namespace_("a"), Descriptor::term("callee")});
  e.role = RefRole::Call;
  e.confidence = Confidence::NameOnly;
  e.provenance = provenance;
  e.occ = {std::move(file), 3, 4, byte};
  return e;
}

// Two edges that differ only in confidence, line and column share one key, because the key keeps
// the occurrence's file and byte but not its position; the key's from must also pass same_handle
// against the edge's own from.
TEST(EdgeKey, LeavesOutConfidenceLineAndColumn) {
  Edge a = edge("a.rs", 10);
  Edge b = a;
  b.confidence = Confidence::Exact;
  b.occ.line = 99;
  b.occ.col = 7;
  EXPECT_EQ(a.key(), b.key());
  EXPECT_EQ(a.key() <=> b.key(), std::strong_ordering::equal);
  EXPECT_TRUE(a.key().from.same_handle(a.from));
}

TEST(EdgeKey, CanonicalOrder) {
  // Each key is less than the next; earlier fields decide before later ones.
  const SymbolId g1 = SymbolId::global("rust", {Descriptor::term("a")});
  const SymbolId g2 = SymbolId::global("rust", {Descriptor::term("b")});
  const SymbolId l1 = SymbolId::local("a.rs", "x");
  // Each row shows one field deciding: a local id sorts after both globals, and roles go Call,
  // Read, Write. Bytes compare as numbers (9 before 10), files as text ("a/b" before "a/b.rs"
  // before "a/c"), and SymbolTable comes before CrossArtifact.
  const std::vector<EdgeKey> ordered = {
      {g1, g1, RefRole::Write, "z", 99, Provenance::LocalType},
      {g1, g2, RefRole::Call, "z", 99, Provenance::LocalType},
      {g1, l1, RefRole::Call, "z", 99, Provenance::LocalType},
      {g2, g1, RefRole::Call, "a/b", 99, Provenance::LocalType},
      {g2, g1, RefRole::Read, "a/b", 9, Provenance::SymbolTable},
      {g2, g1, RefRole::Read, "a/b", 10, Provenance::SymbolTable},
      {g2, g1, RefRole::Read, "a/b", 10, Provenance::CrossArtifact},
      {g2, g1, RefRole::Read, "a/b.rs", 0, Provenance::SymbolTable},
      {g2, g1, RefRole::Read, "a/c", 0, Provenance::SymbolTable},
      {g2, g1, RefRole::Write, "A", 0, Provenance::SymbolTable},
      {l1, g1, RefRole::Call, "", 0, Provenance::SymbolTable},
  };
  // Checks every neighbouring pair in both directions, so along this list <=> is strict and gives
  // opposite answers when swapped.
  for (std::size_t idx = 0; idx + 1 < ordered.size(); ++idx) {
    EXPECT_EQ(ordered[idx] <=> ordered[idx + 1], std::strong_ordering::less) << idx;
    EXPECT_EQ(ordered[idx + 1] <=> ordered[idx], std::strong_ordering::greater) << idx;
  }
  // Sorting the reversed list must restore it, which holds the operator< that std::sort uses to
  // the same order as <=>.
  std::vector<EdgeKey> shuffled(ordered.rbegin(), ordered.rend());
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, ordered);
}

TEST(EdgeKey, ProvenanceAloneMakesADifferentKey) {
  const EdgeKey table = edge("a.rs", 1, Provenance::SymbolTable).key();
  const EdgeKey cross = edge("a.rs", 1, Provenance::CrossArtifact).key();
  EXPECT_NE(table, cross);
  // Provenance is compared last, so with everything else equal, SymbolTable sorts before
  // CrossArtifact.
  EXPECT_LT(table, cross);
}

TEST(EdgeKey, DebugText) {
  const EdgeKey read{SymbolId::local("lib.rs", "main"), SymbolId::local("lib.rs", "self"), RefRole::Read, "lib.rs", 17,
                     Provenance::ScopeGraph};
  EXPECT_EQ(read.debug_text(),
            "EdgeKey { from: SymbolId(Local { file: \"lib.rs\", id: \"main\" }), to: SymbolId(Local { file: \"lib.rs\", "
            "id: \"self\" }), role: Read, occurrence_file: \"lib.rs\", occurrence_byte: 17, provenance: ScopeGraph }");

  // Tab, quote, backslash and newline come out as escapes, while the UTF-8 bytes of é pass through
  // unchanged; a global id also prints its scheme and its empty package fields.
  const EdgeKey escaped{SymbolId::global("rust", {Descriptor::method("f")}), SymbolId::local("t\tab.rs", "1"),
                        RefRole::IsImplementation, "q\"\\\n\xC3\xA9", 0, Provenance::LocalType};
  EXPECT_EQ(escaped.debug_text(),
            "EdgeKey { from: SymbolId(Global { scheme: \"vornik\", package: Package { manager: \"\", name: \"\", "
            "version: \"\" }, lang: \"rust\", descriptors: [Method { name: \"f\", disambiguator: "
            "MethodDisambiguator(\"\") }] }), to: SymbolId(Local { file: \"t\\tab.rs\", id: \"1\" }), role: "
            "IsImplementation, occurrence_file: \"q\\\"\\\\\\n\xC3\xA9\", occurrence_byte: 0, provenance: LocalType }");
}

}  // namespace
}  // namespace vornik::graph
