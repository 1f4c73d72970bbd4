/*
 * Checks the name tier of resolve. A reference takes as its source the innermost symbol whose span
 * holds it, and its candidate targets are definitions with the referenced name. The count of
 * candidates, an import's from_path, a type reference's context, an implementation's qualifier and
 * the cross-artifact flag together decide which edges are made and at what confidence. Each test
 * builds files with FileBuilder, resolves them at Tier::Name, and compares edge_lines rows, which
 * read as source, target, role, confidence, provenance and byte.
 */
#include <gtest/gtest.h>

#include "resolve/builders.hpp"
#include "resolve/resolve.hpp"

namespace vornik::resolve {
namespace {

using namespace fixture;
using Lines = std::vector<std::string>;

Lines name_edges(std::vector<FileFacts> files) {
  auto graph = resolve(std::move(files), Tier::Name);
  // EXPECT rather than ASSERT: a failure is recorded and empty rows are returned, so the caller's
  // comparison also fails instead of the helper aborting.
  EXPECT_TRUE(graph) << graph.error().text();
  return graph ? edge_lines(*graph) : Lines{};
}

// A caller file whose function `main` [0,100) calls `name` at byte 10.
FileBuilder caller_of(const std::string& name, RefRole role = RefRole::Call) {
  FileBuilder file("main.rs");
  file.function("main", {0, 100});
  file.ref(name, role, 10);
  return file;
}

// The only definition of fact is the function that encloses the call; with the enclosing symbol
// left out there are no candidates, so no self-edge.
TEST(NameTier, RecursiveCallOfTheOnlyDefinitionMakesNoEdge) {
  FileBuilder a("a.rs");
  a.function("fact", {0, 50});
  a.ref("fact", RefRole::Call, 20);
  EXPECT_EQ(name_edges({a}), Lines{});
}

// Candidates are counted without the enclosing symbol; up to 64 each get an edge, beyond none.
struct CountCase {
  std::string name;
  int definitions;
  bool caller_defines_one;  // the caller itself is one of the definitions
  // Number of edges expected; every one of them must have the given confidence.
  std::size_t edges;
  Confidence confidence;
};
class CandidateCount : public testing::TestWithParam<CountCase> {};
TEST_P(CandidateCount, DecidesEdgesAndConfidence) {
  const CountCase& c = GetParam();
  FileBuilder defs("defs.rs");
  // Each definition gets its own namespace m<i>; equal identifiers would be dropped as duplicates.
  for (int i = 0; i < c.definitions; ++i) defs.function("run", {0, 10}, {"m" + std::to_string(i)});
  FileBuilder caller("main.rs");
  if (c.caller_defines_one)
    caller.function("run", {0, 100}, {"caller"});
  else
    caller.function("main", {0, 100});
  caller.ref("run", RefRole::Call, 10);
  auto graph = resolve({defs, caller}, Tier::Name);
  ASSERT_TRUE(graph);
  ASSERT_EQ(graph->edges.size(), c.edges);
  for (std::size_t i = 0; i < graph->edges.size(); ++i) {
    EXPECT_EQ(graph->edges[i].confidence, c.confidence);
    // Edge targets appear in the order the definitions were added.
    EXPECT_EQ(label(graph->edges[i].to), "m" + std::to_string(i) + "::run") << "candidates in merged order";
  }
}
// A single candidate gives Scoped and several give NameOnly. sixty_five exceeds 64 and gives no
// edge at all. The besides_self cases add the caller itself as one more definition; it is not
// counted, so 64 and 1 candidates remain.
INSTANTIATE_TEST_SUITE_P(Cases, CandidateCount,
                         testing::Values(CountCase{"one", 1, false, 1, Confidence::Scoped},
                                         CountCase{"two", 2, false, 2, Confidence::NameOnly},
                                         CountCase{"sixty_four", 64, false, 64, Confidence::NameOnly},
                                         CountCase{"sixty_five", 65, false, 0, Confidence::NameOnly},
                                         CountCase{"sixty_four_besides_self", 64, true, 64, Confidence::NameOnly},
                                         CountCase{"one_besides_self", 1, true, 1, Confidence::Scoped}),
                         [](const auto& info) { return info.param.name; });

// An import's from_path narrows the candidates to those whose namespaces end with its segments.
struct ImportCase {
  std::string name;
  int others;   // definitions elsewhere
  int fitting;  // definitions under util::net
  bool cross_artifact;
  Lines expected;
};
class ImportNarrowing : public testing::TestWithParam<ImportCase> {};
TEST_P(ImportNarrowing, PicksTheFittingCandidate) {
  const ImportCase& c = GetParam();
  FileBuilder defs("defs.rs");
  // Fitting definitions are added first, under app<i>/util/net, so they lead the merged order and
  // their namespaces end with util, net.
  for (int i = 0; i < c.fitting; ++i) defs.function("fetch", {0, 10}, {"app" + std::to_string(i), "util", "net"});
  for (int i = 0; i < c.others; ++i) defs.function("fetch", {0, 10}, {"o" + std::to_string(i)});
  FileBuilder caller = caller_of("fetch", RefRole::Import);
  // caller_of adds exactly one reference, so back() is the import.
  caller.facts().references.back().from_path = "crate::util::net";
  caller.facts().references.back().cross_artifact = c.cross_artifact;
  EXPECT_EQ(name_edges({defs, caller}), c.expected);
}
// The cases show that an oversized list (over 64) gives one Scoped edge only when exactly one
// candidate fits. A list within the limit keeps every candidate; a single fitting one is Scoped
// and the rest are NameOnly. With two fitting, all edges are NameOnly.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportNarrowing,
    testing::Values(
        ImportCase{"one_fits_among_many", 64, 1, false, {"main -> app0::util::net::fetch Import Scoped SymbolTable @10"}},
        // The lone fitting edge of an oversized list ignores the cross-artifact rule.
        ImportCase{"one_fits_among_many_cross", 64, 1, true,
                   {"main -> app0::util::net::fetch Import Scoped SymbolTable @10"}},
        ImportCase{"two_fit_among_many", 63, 2, false, {}},
        ImportCase{"one_fits_among_few", 2, 1, false,
                   {"main -> app0::util::net::fetch Import Scoped SymbolTable @10",
                    "main -> o0::fetch Import NameOnly SymbolTable @10",
                    "main -> o1::fetch Import NameOnly SymbolTable @10"}},
        ImportCase{"two_fit_among_few", 1, 2, false,
                   {"main -> app0::util::net::fetch Import NameOnly SymbolTable @10",
                    "main -> app1::util::net::fetch Import NameOnly SymbolTable @10",
                    "main -> o0::fetch Import NameOnly SymbolTable @10"}},
        ImportCase{"none_fit_among_few", 2, 0, false,
                   {"main -> o0::fetch Import NameOnly SymbolTable @10",
                    "main -> o1::fetch Import NameOnly SymbolTable @10"}},
        ImportCase{"none_fit_among_many", 70, 0, false, {}}),
    [](const auto& info) { return info.param.name; });

TEST(NameTier, ImportWithoutFromPathIsNotNarrowed) {
  FileBuilder defs("defs.rs");
  defs.function("fetch", {0, 10}, {"util", "net"});
  defs.function("fetch", {10, 20}, {"other"});
  EXPECT_EQ(name_edges({defs, caller_of("fetch", RefRole::Import)}),
            (Lines{"main -> util::net::fetch Import NameOnly SymbolTable @10",
                   "main -> other::fetch Import NameOnly SymbolTable @10"}));
  // A from_path of nothing but `crate` narrows nothing either.
  FileBuilder rooted = caller_of("fetch", RefRole::Import);
  rooted.facts().references.back().from_path = "crate";
  // crate normalizes to no segments at all, so both definitions still get edges.
  EXPECT_EQ(name_edges({defs, rooted}).size(), 2u);
}

TEST(NameTier, OversizedImportIgnoresTheEnclosingSymbolAsMatch) {
  // The only definition under util::net is the importing function itself.
  FileBuilder defs("defs.rs");
  for (int i = 0; i < 70; ++i) defs.function("fetch", {0, 10}, {"o" + std::to_string(i)});
  FileBuilder caller("main.rs");
  caller.function("fetch", {0, 100}, {"util", "net"});
  // The slash form util/net normalizes to the same segments as util::net.
  caller.ref("fetch", RefRole::Import, 10).from_path = "util/net";
  // Without the enclosing function, none of the 70 definitions fits, and 70 exceeds 64, so nothing
  // is made.
  EXPECT_EQ(name_edges({defs, caller}), Lines{});
}

TEST(NameTier, TypeRefsWithContextReachOnlyTypes) {
  FileBuilder defs("defs.rs");
  defs.function("Point", {0, 10}, {"f"});
  defs.type("Point", SymbolKind::Struct, {10, 20}, {"s"});
  defs.module({"Point"}, {0, 30});

  FileBuilder typed = caller_of("Point", RefRole::TypeRef);
  typed.facts().references.back().type_ref_ctx = TypeRefContext::ParameterType;
  // With a context, only the Struct is a candidate, so its single edge is Scoped.
  EXPECT_EQ(name_edges({defs, typed}), (Lines{"main -> s::Point TypeRef Scoped SymbolTable @10"}));

  // Without a context a TypeRef reaches every definition and the module too.
  EXPECT_EQ(name_edges({defs, caller_of("Point", RefRole::TypeRef)}),
            (Lines{"main -> f::Point TypeRef NameOnly SymbolTable @10", "main -> s::Point TypeRef NameOnly SymbolTable @10",
                   "main -> Point TypeRef NameOnly SymbolTable @10"}));
  // A ModuleRef reaches only the module, giving a single Scoped edge.
  EXPECT_EQ(name_edges({defs, caller_of("Point", RefRole::ModuleRef)}),
            (Lines{"main -> Point ModuleRef Scoped SymbolTable @10"}));
  // A Call reaches the function and the struct but not the module.
  EXPECT_EQ(name_edges({defs, caller_of("Point", RefRole::Call)}),
            (Lines{"main -> f::Point Call NameOnly SymbolTable @10", "main -> s::Point Call NameOnly SymbolTable @10"}));
}

TEST(NameTier, ImplementationTakesItsTypeAsSource) {
  // `impl Show for Point` lies outside Point's span; the qualifier names the implementing type.
  FileBuilder defs("defs.rs");
  defs.type("Show", SymbolKind::Trait, {0, 10});
  FileBuilder one("one.rs");
  one.type("Point", SymbolKind::Struct, {0, 10}, {"one"});
  one.function("helper", {20, 80}, {"one"});
  one.ref("Show", RefRole::IsImplementation, 50).qualifier = "Point";
  // Byte 50 lies inside helper's span, yet the source is one::Point because the qualifier names
  // it.
  EXPECT_EQ(name_edges({defs, one}), (Lines{"one::Point -> Show IsImplementation Scoped SymbolTable @50"}));

  // Two Points in the file: the span rule decides.
  FileBuilder two("two.rs");
  two.type("Point", SymbolKind::Struct, {0, 10}, {"a"});
  two.type("Point", SymbolKind::Struct, {10, 20}, {"b"});
  two.function("helper", {20, 80});
  two.ref("Show", RefRole::IsImplementation, 50).qualifier = "Point";
  // The qualifier matches two types, so the source falls back to helper, the innermost symbol at
  // byte 50.
  EXPECT_EQ(name_edges({defs, two}), (Lines{"helper -> Show IsImplementation Scoped SymbolTable @50"}));

  // No Point in the file and exactly one elsewhere: that one, even from outside every span.
  FileBuilder elsewhere("elsewhere.rs");
  elsewhere.ref("Show", RefRole::IsImplementation, 50).qualifier = "Point";
  // The first row comes from one.rs and the second from elsewhere.rs, which has no symbols at all.
  EXPECT_EQ(name_edges({defs, one, elsewhere}),
            (Lines{"one::Point -> Show IsImplementation Scoped SymbolTable @50",
                   "one::Point -> Show IsImplementation Scoped SymbolTable @50"}));
}

TEST(NameTier, ReferenceOutsideEverySymbolMakesNoEdge) {
  FileBuilder defs("defs.rs");
  defs.function("target", {0, 10});
  FileBuilder caller("main.rs");
  caller.function("main", {0, 10});
  caller.ref("target", RefRole::Call, 10);  // a span's end is outside it
  EXPECT_EQ(name_edges({defs, caller}), Lines{});
}

TEST(NameTier, CrossArtifactEdgesAreNameOnly) {
  FileBuilder sql("schema.sql", "sql");
  sql.type("users", SymbolKind::Table, {0, 10}, {"public"});
  sql.type("users", SymbolKind::View, {10, 20}, {"archive"});
  FileBuilder code = caller_of("users", RefRole::TypeRef);
  code.facts().references.back().cross_artifact = true;
  // The cross-artifact flag turns the provenance into CrossArtifact. A context-free TypeRef
  // reaches both the Table and the View.
  EXPECT_EQ(name_edges({sql, code}), (Lines{"main -> public::users TypeRef NameOnly CrossArtifact @10",
                                            "main -> archive::users TypeRef NameOnly CrossArtifact @10"}));
}

TEST(NameTier, DroppedDuplicateIsNeitherCandidateNorSource) {
  FileBuilder a("a.rs");
  a.function("shared", {0, 10});
  FileBuilder b("b.rs");
  b.function("shared", {0, 100});  // same identifier as in a.rs: dropped from the merged list
  b.ref("other", RefRole::Call, 50);
  FileBuilder c("c.rs");
  c.function("other", {0, 10});
  c.ref("shared", RefRole::Call, 5);
  // The dropped b.rs symbol would have enclosed its reference at byte 50, so that reference has no
  // source and no edge. c.rs's reference has only a.rs's shared as a candidate, so it is Scoped.
  EXPECT_EQ(name_edges({a, b, c}), (Lines{"other -> shared Call Scoped SymbolTable @5"}));
}

TEST(NameTier, EdgesFollowFileThenReferenceOrder) {
  FileBuilder a("a.rs");
  a.function("alpha", {0, 100});
  a.ref("gamma", RefRole::Call, 20);
  a.ref("beta", RefRole::Read, 10);
  FileBuilder b("b.rs");
  b.function("beta", {0, 100});
  b.ref("alpha", RefRole::Call, 5);
  FileBuilder c("c.rs");
  c.function("gamma", {0, 100});
  // Within a.rs the edges keep reference order (byte 20 before byte 10) rather than being sorted
  // by byte.
  EXPECT_EQ(name_edges({a, b, c}), (Lines{"alpha -> gamma Call Scoped SymbolTable @20",
                                          "alpha -> beta Read Scoped SymbolTable @10",
                                          "beta -> alpha Call Scoped SymbolTable @5"}));
}

TEST(NameTier, EqualEdgeKeysKeepTheFirstEdge) {
  // Two references with one role, name and byte (as two SQL rules binding one literal give).
  FileBuilder sql("schema.sql", "sql");
  sql.type("users", SymbolKind::Table, {0, 10});
  FileBuilder code("main.rs");
  code.function("main", {0, 100});
  // The two references differ only in line, which is not part of the edge key.
  for (int i = 0; i < 2; ++i) {
    Reference& ref = code.ref("users", RefRole::TypeRef, 30);
    ref.cross_artifact = true;
    ref.occ.line = 1 + i;
  }
  auto graph = resolve({sql, code}, Tier::Name);
  ASSERT_TRUE(graph);
  ASSERT_EQ(graph->edges.size(), 1u);
  EXPECT_EQ(graph->edges[0].occ.line, 1u);
}

}  // namespace
}  // namespace vornik::resolve
