/*
 * Checks the scope tier of resolve across files. Each test builds per-file facts with FileBuilder,
 * runs them through scope_edges and compares the printed edge lines. An empty list stands for a
 * reference left unresolved or ambiguous. The helpers shape the usual inputs: caller gives a
 * calling function with one reference inside it, reexporter and add_reexport give modules that
 * pass an item on from a path, and qualified_use gives a qualified call. Cases cover namespace
 * preference, qualified and typed lookups, imports, large same-named groups, re-export chains with
 * diamonds and cycles, edge order, cross-artifact references and edges that share a key.
 */
#include <gtest/gtest.h>

#include "resolve/builders.hpp"
#include "resolve/resolve.hpp"

namespace vornik::resolve {
namespace {

using namespace fixture;
using Lines = std::vector<std::string>;

// Runs the scope tier and flattens the graph to edge lines. On failure the error text goes into
// the failed expectation and an empty list comes back, so the caller's comparison fails as well
// instead of dereferencing an empty result.
Lines scope_edges(std::vector<FileFacts> files) {
  auto graph = resolve(std::move(files), Tier::Scope);
  EXPECT_TRUE(graph) << graph.error().text();
  return graph ? edge_lines(*graph) : Lines{};
}

// A caller in namespace `namespaces` whose function `main` [0,100) has scope 0 and references
// `name` at byte 10 from inside it.
FileBuilder caller(const std::string& name, RefRole role, const std::vector<std::string>& namespaces = {"app"},
                   const std::string& path = "main.rs") {
  FileBuilder file(path);
  file.function("main", {0, 100}, namespaces);
  file.scope(std::nullopt, {0, 100});
  // Scope 0 is the file scope added just above, so lookups for the reference start at the
  // outermost scope. The edge's source is main printed with its namespaces, for example app::main.
  file.ref(name, role, 10).scope = 0;
  return file;
}
// Gives tests write access to the reference that caller just added, so they can set its qualifier,
// type context or cross_artifact flag before resolving.
Reference& last_ref(FileBuilder& file) { return file.facts().references.back(); }

TEST(Stitching, ModuleRefNeedsOneModuleInstance) {
  FileBuilder one("net.rs");
  one.module({"net"}, {0, 10});
  // With one module named net, the reference yields a Scoped edge from app::main at byte 10.
  EXPECT_EQ(scope_edges({one, caller("net", RefRole::ModuleRef)}),
            (Lines{"app::main -> net ModuleRef Scoped ScopeGraph @10"}));
  // A second file defining the same identifier is a second instance: ambiguous.
  FileBuilder two("net2.rs");
  two.module({"net"}, {0, 10});
  EXPECT_EQ(scope_edges({one, two, caller("net", RefRole::ModuleRef)}), Lines{});
}

TEST(Stitching, UnboundCallPrefersTheFilesNamespaces) {
  FileBuilder defs("defs.rs");
  defs.function("g", {0, 10}, {"app", "svc"});
  defs.function("g", {10, 20}, {"app", "web"});
  // The caller sits in app::svc, the same namespaces as the first g, so that g wins with Scoped
  // confidence over app::web::g.
  EXPECT_EQ(scope_edges({defs, caller("g", RefRole::Call, {"app", "svc"})}),
            (Lines{"app::svc::main -> app::svc::g Call Scoped ScopeGraph @10"}));
  // A caller in other matches neither namespace list, and with two candidates no edge is made.
  EXPECT_EQ(scope_edges({defs, caller("g", RefRole::Call, {"other"})}), Lines{});
}

// A long package shared by every unbound call of a file: each call still finds the definition
// in the same package and not the one elsewhere.
TEST(Stitching, LongPackageSharedByManyCalls) {
  std::vector<std::string> package;
  // package runs from p0 to p29. other differs only in its first segment, q, so the two g
  // definitions share the long tail p1 to p29.
  for (int part = 0; part < 30; ++part) package.push_back("p" + std::to_string(part));
  std::vector<std::string> other = package;
  other.front() = "q";
  FileBuilder defs("defs.rs");
  defs.function("g", {0, 10}, package);
  defs.function("g", {10, 20}, other);
  FileBuilder main = caller("g", RefRole::Call, package);
  // Adds calls at bytes 11, 12 and 13. Odd bytes name g, and byte 12 names h, which has no
  // definition, so only @11 and @13 join the edge from byte 10.
  for (std::uint64_t byte = 11; byte < 14; ++byte) main.ref(byte % 2 ? "g" : "h", RefRole::Call, byte).scope = 0;
  // The 30 segments are joined by :: with a trailing ::, so appending main or g gives the full
  // labels.
  const std::string path = "p0::p1::p2::p3::p4::p5::p6::p7::p8::p9::p10::p11::p12::p13::p14::p15::p16::p17::p18::"
                           "p19::p20::p21::p22::p23::p24::p25::p26::p27::p28::p29::";
  EXPECT_EQ(scope_edges({defs, main}), (Lines{path + "main -> " + path + "g Call Scoped ScopeGraph @10",
                                              path + "main -> " + path + "g Call Scoped ScopeGraph @11",
                                              path + "main -> " + path + "g Call Scoped ScopeGraph @13"}));
}

TEST(Stitching, QualifiedCallReachesAMethodThroughItsEnclosingPath) {
  FileBuilder defs("defs.rs");
  defs.symbol("g", SymbolKind::Method, {0, 10},
              {Descriptor::namespace_("lib"), Descriptor::type("b"), Descriptor::method("g")});
  FileBuilder call = caller("g", RefRole::Call);
  // The qualifier b names the type that encloses the method lib::b::g, which makes the match Exact
  // although the caller sits in app, not lib.
  last_ref(call).qualifier = "b";
  EXPECT_EQ(scope_edges({defs, call}), (Lines{"app::main -> lib::b::g Call Exact ScopeGraph @10"}));
}

TEST(Stitching, TypedRefFindsTheTypeAmongSameNamedDefinitions) {
  FileBuilder defs("defs.rs");
  defs.type("T", SymbolKind::Struct, {0, 10}, {"x"});
  defs.function("T", {10, 20}, {"y"});
  FileBuilder typed = caller("T", RefRole::TypeRef);
  // A generic-argument type reference picks the struct x::T and passes over the function y::T of
  // the same name.
  last_ref(typed).type_ref_ctx = TypeRefContext::GenericArg;
  EXPECT_EQ(scope_edges({defs, typed}), (Lines{"app::main -> x::T TypeRef Scoped ScopeGraph @10"}));
}

TEST(Stitching, ImportedNameIsExactAndNarrowedByItsPath) {
  FileBuilder defs("defs.rs");
  defs.function("fetch", {0, 10}, {"util", "net"});
  defs.function("fetch", {10, 20}, {"util", "disk"});
  FileBuilder use = caller("fetch", RefRole::Call);
  // An Import binding in scope 0 from byte 0 ties fetch to crate::util::net. The call at byte 10
  // therefore reaches util::net::fetch as Exact and not util::disk::fetch, and the crate segment
  // does not appear in the printed label.
  use.bind(0, "fetch", 0, BindingKind::Import, BindingTarget::import("crate::util::net"));
  EXPECT_EQ(scope_edges({defs, use}), (Lines{"app::main -> util::net::fetch Call Exact ScopeGraph @10"}));
}

TEST(Stitching, LargeNameGroupsGiveTheSameAnswers) {
  // Beyond a handful of same-named definitions the lookups go through the tail index.
  for (int spread : {3, 40}) {
    FileBuilder defs("defs.rs");
    for (int i = 0; i < spread; ++i) {
      // Each round adds spread g functions in n0::svc, n1::svc and so on, and spread m methods
      // under n0::T, n1::T and so on. One more of each is added below, so a group holds 4 or 41
      // definitions.
      defs.function("g", {0, 10}, {"n" + std::to_string(i), "svc"});
      defs.symbol("m", SymbolKind::Method, {0, 10},
                  {Descriptor::namespace_("n" + std::to_string(i)), Descriptor::type("T"), Descriptor::method("m")});
    }
    defs.function("g", {0, 10}, {"app", "svc"});
    defs.symbol("m", SymbolKind::Method, {0, 10},
                {Descriptor::namespace_("lib"), Descriptor::type("Only"), Descriptor::method("m")});
    FileBuilder qualified = caller("m", RefRole::Call, {"app", "svc"}, "q.rs");
    last_ref(qualified).qualifier = "Only";
    // Both callers print as app::svc::main even though one lives in main.rs and the other in q.rs.
    // The unqualified g picks the definition in the caller's namespaces, and the m qualified by
    // Only picks the single method under that type. Streaming spread tags a failure with the group
    // size.
    EXPECT_EQ(scope_edges({defs, caller("g", RefRole::Call, {"app", "svc"}), qualified}),
              (Lines{"app::svc::main -> app::svc::g Call Scoped ScopeGraph @10",
                     "app::svc::main -> lib::Only::m Call Exact ScopeGraph @10"}))
        << spread;
    FileBuilder ambiguous = caller("m", RefRole::Call, {"app", "svc"}, "q.rs");
    // Every n-namespace method sits under a type named T, so the qualifier T matches spread
    // candidates and resolves to nothing.
    last_ref(ambiguous).qualifier = "T";
    EXPECT_EQ(scope_edges({defs, ambiguous}), Lines{}) << spread;
  }
}

// Module `name` re-exports `item` from `from_path`, in file `path`.
FileBuilder reexporter(const std::string& path, const std::vector<std::string>& module, const std::string& item,
                       const std::string& from_path) {
  FileBuilder file(path);
  file.module(module, {0, 100});
  Reference& ref = file.ref(item, RefRole::Import, 10);
  // Both the flag and from_path are set. The ReExportsCollected test in subgraph_test shows that
  // only marked imports with a path, inside a module, are collected; here the import sits at byte
  // 10 inside the module spanning [0,100).
  ref.is_reexport = true;
  ref.from_path = from_path;
  return file;
}
void add_reexport(FileBuilder& file, const std::string& item, const std::string& from_path) {
  // Byte 20 is still inside the module [0,100), so this adds a second re-export of the same item
  // from the same module, which forms a branch in the walk.
  Reference& ref = file.ref(item, RefRole::Import, 20);
  ref.is_reexport = true;
  ref.from_path = from_path;
}

// A call a::X() from app::main.
FileBuilder qualified_use(const std::string& qualifier, const std::string& name = "X") {
  FileBuilder use = caller(name, RefRole::Call);
  // The qualifier names the module the lookup starts from, and the tests below expect an Exact
  // edge once the name reaches a definition.
  last_ref(use).qualifier = qualifier;
  return use;
}

TEST(ReExportStitching, FollowsAReExportToItsDefinition) {
  FileBuilder defs("b.rs");
  defs.type("X", SymbolKind::Struct, {0, 10}, {"b"});
  // a has no X of its own, so the qualified call a::X follows the re-export from crate::b and ends
  // at b::X.
  EXPECT_EQ(scope_edges({reexporter("a.rs", {"a"}, "X", "crate::b"), defs, qualified_use("a")}),
            (Lines{"app::main -> b::X Call Exact ScopeGraph @10"}));
}

TEST(ReExportStitching, ChainsDiamondsAndCycles) {
  FileBuilder defs("d.rs");
  defs.type("X", SymbolKind::Struct, {0, 10}, {"d"});

  // a -> b -> c -> d
  const Lines found{"app::main -> d::X Call Exact ScopeGraph @10"};
  // Each module's from_path names the next module, so the walk crosses three re-exports before it
  // finds d::X.
  EXPECT_EQ(scope_edges({reexporter("a.rs", {"a"}, "X", "crate::b"), reexporter("b.rs", {"b"}, "X", "crate::c"),
                         reexporter("c.rs", {"c"}, "X", "crate::d"), defs, qualified_use("a")}),
            found);

  // a -> b, a -> c, b -> d, c -> d: one definition, reached twice.
  FileBuilder a = reexporter("a.rs", {"a"}, "X", "crate::b");
  // a now re-exports X from both b and c, and both lead to d. The same definition reached twice
  // counts once, so the result is not ambiguous.
  add_reexport(a, "X", "crate::c");
  EXPECT_EQ(scope_edges({a, reexporter("b.rs", {"b"}, "X", "crate::d"), reexporter("c.rs", {"c"}, "X", "crate::d"),
                         defs, qualified_use("a")}),
            found);

  // a -> b -> a with nothing defined: the lookup ends without an edge.
  EXPECT_EQ(scope_edges({reexporter("a.rs", {"a"}, "X", "crate::b"), reexporter("b.rs", {"b"}, "X", "crate::a"),
                         qualified_use("a")}),
            Lines{});

  // A cycle on the way still reaches what hangs off it: a -> b -> a, b -> d.
  FileBuilder b = reexporter("b.rs", {"b"}, "X", "crate::a");
  // b re-exports X from a, which closes the cycle, and also from d, so the walk has to continue
  // past the revisited module to reach d::X.
  add_reexport(b, "X", "crate::d");
  EXPECT_EQ(scope_edges({reexporter("a.rs", {"a"}, "X", "crate::b"), b, defs, qualified_use("a")}), found);

  // Two definitions reached through two branches: ambiguous.
  FileBuilder other("e.rs");
  other.type("X", SymbolKind::Struct, {0, 10}, {"e"});
  FileBuilder split = reexporter("a.rs", {"a"}, "X", "crate::d");
  add_reexport(split, "X", "crate::e");
  // split reaches d::X and e::X, two distinct definitions, so no edge is made.
  EXPECT_EQ(scope_edges({split, defs, other, qualified_use("a")}), Lines{});
}

TEST(ReExportStitching, StackedDiamondsStayCheap) {
  // 40 layers of diamonds: 2^40 lines of expansion, one definition at the bottom.
  std::vector<FileFacts> files;
  constexpr int kLayers = 40;
  // For layer 3, m3l and m3r each re-export X from both m4l and m4r. The number of paths doubles
  // with each layer while the number of modules grows by only two, so an answer in reasonable time
  // needs shared visits rather than one visit per path.
  for (int layer = 0; layer < kLayers; ++layer) {
    for (const char* side : {"l", "r"}) {
      const std::string name = "m" + std::to_string(layer);
      FileBuilder file = reexporter(name + side + ".rs", {name + side}, "X",
                                    "crate::m" + std::to_string(layer + 1) + "l");
      add_reexport(file, "X", "crate::m" + std::to_string(layer + 1) + "r");
      files.push_back(file);
    }
  }
  for (const char* side : {"l", "r"}) {
    FileBuilder bottom("bottom" + std::string(side) + ".rs");
    // The bottoms define X in m40l and m40r, the modules the last layer re-exports from.
    bottom.type("X", SymbolKind::Struct, {0, 10}, {"m" + std::to_string(kLayers) + side});
    files.push_back(bottom);
  }
  // files now holds 80 re-exporting files, then bottoml, bottomr and the use of m0l::X, in that
  // order.
  files.push_back(qualified_use("m0l"));
  EXPECT_EQ(scope_edges(files), Lines{});  // two bottoms: ambiguous, but found quickly
  // end() - 2 is bottomr because the use comes last, so only m40l::X stays reachable.
  files.erase(files.end() - 2);            // keep one bottom
  EXPECT_EQ(scope_edges(files), (Lines{"app::main -> m40l::X Call Exact ScopeGraph @10"}));
}

TEST(ReExportStitching, LongChainNeedsNoDeepStack) {
  constexpr int kLength = 100'000;
  std::vector<FileFacts> files;
  // Module m7 re-exports X from m8, and so on, giving 100000 hops from m0 to the definition in
  // m100000.
  for (int i = 0; i < kLength; ++i)
    files.push_back(reexporter("m" + std::to_string(i) + ".rs", {"m" + std::to_string(i)}, "X",
                               "crate::m" + std::to_string(i + 1)));
  FileBuilder defs("end.rs");
  defs.type("X", SymbolKind::Struct, {0, 10}, {"m" + std::to_string(kLength)});
  files.push_back(defs);
  files.push_back(qualified_use("m0"));
  // A second use enters the chain partway along, at m500.
  files.push_back(qualified_use("m500", "X"));
  // qualified_use names every file main.rs. Renaming this one, together with its references'
  // occurrences and its symbols, keeps the two use files apart.
  files.back().file = "other.rs";
  for (auto& ref : files.back().references) ref.occ.file = "other.rs";
  for (auto& symbol : files.back().symbols) symbol.file = "other.rs";
  const Lines found{"app::main -> m100000::X Call Exact ScopeGraph @10"};
  // Both uses reach m100000::X. Their lines print alike, since both callers are app::main at byte
  // 10, but they come from different files and both are kept.
  EXPECT_EQ(scope_edges(files), (Lines{found[0], found[0]}));
}

TEST(ScopeTier, NoEdgeToTheEnclosingSymbolItself) {
  FileBuilder file("a.rs");
  file.function("solo", {0, 100}, {"app"});
  file.scope(std::nullopt, {0, 100});
  // solo is the only symbol with that name, so a lookup would find it. The result is still empty
  // because the source and the target are the same symbol.
  file.ref("solo", RefRole::Call, 10).scope = 0;
  EXPECT_EQ(scope_edges({file}), Lines{});
}

TEST(ScopeTier, LocalEdgesComeBeforeStitchedOnes) {
  FileBuilder a("a.rs");
  a.function("first", {0, 100}, {"app"});
  a.scope(std::nullopt, {0, 100});
  // second is not defined in a.rs, so this call has to be stitched to b.rs.
  a.ref("second", RefRole::Call, 10).scope = 0;
  a.bind(0, "local", 20, BindingKind::Local);
  // A local bound in scope 0 from byte 20 and read at byte 30. Its node prints as a.rs@0:local@20,
  // that is file, scope, name and intro byte.
  a.ref("local", RefRole::Read, 30).scope = 0;
  FileBuilder b("b.rs");
  b.function("second", {0, 100}, {"app"});
  b.scope(std::nullopt, {0, 100});
  b.ref("first", RefRole::Call, 10).scope = 0;
  // The local edge from byte 30 comes first although the stitched call from byte 10 is earlier in
  // the file, and a's edges come before b's.
  EXPECT_EQ(scope_edges({a, b}), (Lines{"app::first -> a.rs@0:local@20 Read Exact ScopeGraph @30",
                                        "app::first -> app::second Call Scoped ScopeGraph @10",
                                        "app::second -> app::first Call Scoped ScopeGraph @10"}));
}

TEST(ScopeTier, CrossArtifactEdgesAreNameOnly) {
  FileBuilder sql("schema.sql", "sql");
  sql.type("users", SymbolKind::Table, {0, 10}, {"public"});
  FileBuilder code = caller("users", RefRole::TypeRef);
  // A cross-artifact reference qualified by public matches the table public::users from the sql
  // file.
  last_ref(code).cross_artifact = true;
  last_ref(code).qualifier = "public";
  // The second reference, in other.rs, has no qualifier and still reaches the table.
  FileBuilder unqualified = caller("users", RefRole::TypeRef, {"app"}, "other.rs");
  last_ref(unqualified).cross_artifact = true;
  // Both edges are NameOnly with CrossArtifact provenance, whether or not a qualifier was given.
  EXPECT_EQ(scope_edges({sql, code, unqualified}), (Lines{"app::main -> public::users TypeRef NameOnly CrossArtifact @10",
                                                         "app::main -> public::users TypeRef NameOnly CrossArtifact @10"}));
}

TEST(ScopeTier, EqualEdgeKeysKeepTheFirstEdge) {
  FileBuilder sql("schema.sql", "sql");
  sql.type("users", SymbolKind::Table, {0, 10});
  FileBuilder code = caller("users", RefRole::TypeRef);
  last_ref(code).cross_artifact = true;
  // A second cross-artifact reference at the same byte and in the same scope as the first.
  code.ref("users", RefRole::TypeRef, 10).cross_artifact = true;
  last_ref(code).scope = 0;
  last_ref(code).occ.line = 2;
  auto graph = resolve({sql, code}, Tier::Scope);
  ASSERT_TRUE(graph);
  // Both references give the same edge key, so one edge survives, and its occurrence shows that it
  // is the first.
  ASSERT_EQ(graph->edges.size(), 1u);
  EXPECT_EQ(graph->edges[0].occ.line, 1u);
}

}  // namespace
}  // namespace vornik::resolve
