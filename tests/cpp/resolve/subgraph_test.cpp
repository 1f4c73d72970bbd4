/*
 * Tests the per-file stage that comes before stitching. build_subgraph turns one file's facts into
 * drafted local edges and pending references, lookup_bindings answers batches of scope-chain
 * binding queries, and collect_reexports pulls re-exports out of a file's references.
 * pending_lines and local_edges print the two outputs, and nested_file gives a four-level scope
 * tree to bind and read in. lookup_by_scan is a direct walk used as the expected answer on random
 * and deep scope trees. Other tests check that reused SubgraphScratch or BindingScratch buffers
 * change no result and that unbound references share one namespace path.
 */
#include <gtest/gtest.h>

#include <random>

#include "resolve/builders.hpp"
#include "resolve/incremental/binding_lookup.hpp"
#include "resolve/incremental/subgraph.hpp"

namespace vornik::resolve::incremental {
namespace {

using namespace fixture;
using Lines = std::vector<std::string>;

template <class Parts>
std::string joined(const Parts& parts) {
  std::string text;
  // Puts :: only between parts, so {"a","b"} gives a::b and an empty range gives an empty string.
  // Each part is converted with std::string, so ranges of string views work too.
  for (const auto& part : parts) text += (text.empty() ? "" : "::") + std::string(part);
  return text;
}

// "name [a::b] qualified typed Exact Call"
Lines pending_lines(const FileSubgraph& subgraph) {
  Lines lines;
  // Flags print only when they are set, so [] means the pending reference carries no expected
  // namespaces.
  for (const auto& p : subgraph.pending)
    lines.push_back(std::string(p.name) + " [" + joined(p.expected_namespaces) + "]" + (p.qualified ? " qualified" : "") +
                    (p.typed ? " typed" : "") + " " + std::string(graph::name_of(p.confidence)) + " " +
                    std::string(graph::name_of(p.role)));
  return lines;
}

// The drafted edges made as they stand (no key dropped).
Lines local_edges(const FileSubgraph& subgraph) {
  graph::Vornik graph;
  // Each draft holds its source, target and occurrence by indirection. They are dereferenced into
  // a full graph::Edge so that edge_lines prints drafts in the same form as resolved edges.
  for (const EdgeDraft& d : subgraph.edges)
    graph.edges.push_back(graph::Edge{*d.from, *d.to, d.role, d.confidence, d.provenance, *d.occ});
  return edge_lines(graph);
}

// src/a.rs: function f [0,200) with scope 0 (the file) > 1 (f) > 2 (a block [20,100)) > 3 ([30,90)).
FileBuilder nested_file() {
  FileBuilder file("src/a.rs");
  file.function("f", {0, 200}, {"app"});
  file.scope(std::nullopt, {0, 200});
  // Scope indices follow the order of the scope() calls. Scope 1 has the same span as scope 0 and
  // is nested only through its parent index.
  file.scope(0, {0, 200});
  file.scope(1, {20, 100});
  file.scope(2, {30, 90});
  return file;
}

TEST(BindingLookup, LocalVariableFromItsIntroOn) {
  FileBuilder file = nested_file();
  file.bind(3, "x", 40, BindingKind::Local);
  file.ref("xxx", RefRole::Read, 41).scope = 3;  // another name: no binding, unbound read
  file.ref("x", RefRole::Read, 55).scope = 3;
  file.ref("x", RefRole::Write, 40).scope = 3;  // the declaration itself
  const FileSubgraph subgraph = build_subgraph(file);
  // The read at 55 follows the intro at 40, so it binds to the local node. The write at byte 40
  // yields neither an edge nor a pending entry.
  EXPECT_EQ(local_edges(subgraph), (Lines{"app::f -> src/a.rs@3:x@40 Read Exact ScopeGraph @55"}));
  ASSERT_EQ(subgraph.edges.size(), 1u);
  // The target is a local node, not a symbol, and it records the file it came from.
  const auto* local = subgraph.edges[0].to->as_local();
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->file, "src/a.rs");
  // Only xxx stays pending, with Scoped confidence and the file's namespaces, app, taken from f.
  EXPECT_EQ(pending_lines(subgraph), (Lines{"xxx [app] Scoped Read"}));
}

TEST(BindingLookup, VisibilityAndTieRules) {
  FileBuilder file = nested_file();
  // A parameter in scope 1. By the rule in lookup_by_scan, only Local bindings are hidden before
  // their intro.
  file.bind(1, "x", 5, BindingKind::Param);
  file.bind(3, "x", 40, BindingKind::Local);
  file.ref("x", RefRole::Read, 35).scope = 3;  // before the local: the parameter
  file.bind(2, "y", 25, BindingKind::Local);
  file.bind(2, "y", 22, BindingKind::Local);
  file.bind(2, "y", 60, BindingKind::Local);
  file.ref("y", RefRole::Read, 50).scope = 3;  // greatest visible intro: 25
  const auto g1 = file.function("g", {100, 110}, {"app"});
  const auto g2 = file.function("h", {110, 120}, {"app"});
  file.bind(0, "gee", 100, BindingKind::Definition, BindingTarget::definition(g1));
  // Two Definition bindings of gee with the same intro point at g and h. The intro 100 lies past
  // the call at 50, but a Definition is not hidden by its intro.
  file.bind(0, "gee", 100, BindingKind::Definition, BindingTarget::definition(g2));
  file.ref("gee", RefRole::Call, 50).scope = 3;  // equal intros: the later binding
  // Definition bindings give Scoped edges to the symbol, while locals and params give Exact edges
  // to local nodes.
  EXPECT_EQ(local_edges(build_subgraph(file)), (Lines{"app::f -> src/a.rs@1:x@5 Read Exact ScopeGraph @35",
                                                      "app::f -> src/a.rs@2:y@25 Read Exact ScopeGraph @50",
                                                      "app::f -> app::h Call Scoped ScopeGraph @50"}));
}

TEST(BindingLookup, SelfReferenceThroughDefinitionIsDropped) {
  FileBuilder file = nested_file();
  // Binds f to f's own symbol. The call inside f finds that binding and is dropped, and nothing is
  // left pending either.
  file.bind(0, "f", 0, BindingKind::Definition, BindingTarget::definition(file.facts().symbols[0].id));
  file.ref("f", RefRole::Call, 50).scope = 3;
  const FileSubgraph subgraph = build_subgraph(file);
  EXPECT_TRUE(subgraph.edges.empty());
  EXPECT_TRUE(subgraph.pending.empty());
}

// Uses of a long name from inside and outside its symbol, alternating: only the outside ones are
// edges. The binding's identifier is made apart from the symbol's, as when facts are read.
TEST(BindingLookup, OwnNameAmongOtherUsesOfALongName) {
  std::vector<std::string> package;
  for (int part = 0; part < 50; ++part) package.push_back("p" + std::to_string(part));
  FileBuilder file("src/Deep.java", "java");
  file.function("run", {0, 100}, package);
  file.function("other", {100, 200}, package);
  file.scope(std::nullopt, {0, 200});
  std::vector<Descriptor> steps = symbol::namespace_descriptors(package);
  steps.push_back(Descriptor::term("run"));
  // Same package and name as run, but built separately. The assertion confirms it is a different
  // handle, so the self check has to recognise run by its content.
  const SymbolId apart = SymbolId::global("java", std::move(steps));
  ASSERT_FALSE(apart.same_handle(file.facts().symbols[0].id));
  file.bind(0, "run", 0, BindingKind::Definition, BindingTarget::definition(apart));
  // Bytes 10, 20 and 30 lie inside run [0,100), and 110 and 120 lie inside other. The kept edges
  // stay in reference order.
  for (std::uint64_t byte : {10, 110, 20, 120, 30}) file.ref("run", RefRole::Call, byte).scope = 0;
  const Lines edges = local_edges(build_subgraph(file));
  ASSERT_EQ(edges.size(), 2u);
  // Only the calls from inside other survive, as calls to run from another symbol.
  EXPECT_TRUE(edges[0].ends_with("run Call Scoped ScopeGraph @110")) << edges[0];
  EXPECT_TRUE(edges[1].ends_with("run Call Scoped ScopeGraph @120")) << edges[1];
}

// The literal lookup: walk out from the scope, scanning every binding of each scope.
std::optional<std::uint32_t> lookup_by_scan(const FileFacts& facts, const BindingQuery& q) {
  std::optional<std::uint64_t> scope = q.scope;
  // The steps bound stops a parent loop after as many steps as there are scopes, and a parent
  // index past the end ends the walk.
  for (std::size_t steps = 0; scope && *scope < facts.scopes.size() && steps < facts.scopes.size(); ++steps) {
    std::optional<std::uint32_t> best;
    for (std::uint32_t i = 0; i < facts.bindings.size(); ++i) {
      const auto& b = facts.bindings[i];
      if (b.scope != *scope || b.name != q.name) continue;
      // Only Local bindings are hidden before their intro. Params, imports and definitions count
      // from anywhere in their scope.
      if (b.kind == BindingKind::Local && b.intro > q.byte) continue;
      // Using >= lets a later binding replace an earlier one with an equal intro, so ties go to
      // the higher index.
      if (!best || b.intro >= facts.bindings[*best].intro) best = i;
    }
    // The innermost scope with any visible match gives the answer, and outer scopes are not
    // consulted. For example, y read at 50 from scope 3 of nested_file finds nothing in scope 3
    // and then binds to intro 25 in scope 2.
    if (best) return best;
    scope = facts.scopes[*scope].parent;
  }
  return std::nullopt;
}

TEST(BindingLookup, MatchesTheScanOnRandomScopeTrees) {
  std::mt19937_64 rng(11);
  const std::vector<std::string> names{"a", "b", "c"};
  BindingScratch scratch;  // one for every round, as a resolver keeps one for every file
  std::vector<std::optional<std::uint32_t>> reused;
  for (int round = 0; round < 300; ++round) {
    FileBuilder file("r.rs");
    // Each round has one to eight scopes.
    const std::size_t scope_count = 1 + rng() % 8;
    // Scope 0 is a root. Each later scope is a root one time in five; otherwise its parent is a
    // random earlier index, so parents always come before their children.
    for (std::size_t s = 0; s < scope_count; ++s)
      file.scope(s == 0 || rng() % 5 == 0 ? std::nullopt : std::optional<std::uint64_t>(rng() % s), {0, 100});
    // Adds up to eleven bindings, each with a random scope and name, an intro below 20 and one of
    // the first four BindingKind values.
    for (std::size_t i = rng() % 12; i > 0; --i)
      file.bind(rng() % scope_count, names[rng() % 3], rng() % 20, static_cast<BindingKind>(rng() % 4));
    std::vector<BindingQuery> queries;
    // Ten queries per round, each made of a scope, a name and a byte below 20.
    for (std::size_t i = 0; i < 10; ++i) queries.push_back({rng() % scope_count, names[rng() % 3], rng() % 20});
    // Answers line up with the queries by index.
    const auto found = lookup_bindings(file.facts(), queries);
    for (std::size_t i = 0; i < queries.size(); ++i)
      ASSERT_EQ(found[i], lookup_by_scan(file.facts(), queries[i])) << "round " << round << " query " << i;
    // This overload fills reused, using scratch left over from earlier rounds, and its answers
    // must equal those of the fresh call.
    lookup_bindings(file.facts(), queries, reused, scratch);
    ASSERT_EQ(reused, found) << "round " << round;
  }
}

// The buffers one file leaves behind change nothing for the next, smaller or larger.
TEST(PendingReferences, KeptBuffersGiveWhatFreshOnesGive) {
  FileBuilder small = nested_file();
  small.bind(3, "x", 40, BindingKind::Local);
  small.ref("x", RefRole::Read, 55).scope = 3;
  small.ref("g", RefRole::Call, 60).qualifier = "crate::util";
  FileBuilder large("src/b.rs");
  large.function("h", {0, 900}, {"app", "b"});
  large.scope(std::nullopt, {0, 900});
  auto named = [](char letter, std::uint64_t n) { return std::string(1, letter).append(std::to_string(n)); };
  for (std::uint64_t i = 0; i < 40; ++i) {
    // Binds v0 to v6 at intro 10*i, with every third binding a param.
    large.bind(0, named('v', i % 7), 10 * i, i % 3 ? BindingKind::Local : BindingKind::Param);
    // Reads v0 to v8, so reads of v7 and v8 never find a binding.
    large.ref(named('v', i % 9), RefRole::Read, 10 * i + 5).scope = 0;
    // Forty qualified calls, w0 to w39, under the qualifiers a::b0 to a::b3.
    large.ref(named('w', i), RefRole::Call, 10 * i + 6).qualifier = "a::" + named('b', i % 4);
  }
  SubgraphScratch scratch;
  // Alternates between small and large so the kept buffers shrink and grow between files. Each
  // build must match a build made from scratch.
  for (const FileBuilder* file : {&small, &large, &small, &large}) {
    const FileSubgraph fresh = build_subgraph(*file);
    const FileSubgraph kept = build_subgraph(*file, scratch);
    EXPECT_EQ(pending_lines(kept), pending_lines(fresh));
    EXPECT_EQ(local_edges(kept), local_edges(fresh));
  }
}

TEST(BindingLookup, DeepNestingNeedsNoDeepStack) {
  constexpr std::uint64_t kDepth = 200'000;
  FileBuilder file("deep.rs");
  file.function("f", {0, 2 * kDepth + 10});
  // Scope d has parent d-1 and spans [d, 2*kDepth-d), which gives a chain 200000 scopes deep.
  for (std::uint64_t depth = 0; depth < kDepth; ++depth)
    file.scope(depth == 0 ? std::nullopt : std::optional<std::uint64_t>(depth - 1), {depth, 2 * kDepth - depth});
  file.bind(0, "outer", 0, BindingKind::Param);
  // 200 reads, at bytes 2, 1002 and so on, all in the innermost scope. Each read walks the whole
  // chain out to the parameter in scope 0.
  for (std::uint64_t depth = 1; depth < kDepth; depth += 1000)
    file.ref("outer", RefRole::Read, depth + 1).scope = kDepth - 1;
  const FileSubgraph subgraph = build_subgraph(file);
  ASSERT_EQ(subgraph.edges.size(), kDepth / 1000);
  // The parameter's node label keeps scope 0 and intro 0.
  EXPECT_EQ(label(*subgraph.edges[0].to), "deep.rs@0:outer@0");
}

// Calls made before a later binding of their name in every enclosing scope: none is bound, and
// the lookup agrees with the scan however deep the nest (once a scan of the whole stack per call).
TEST(BindingLookup, HiddenBindingsAlongADeepNest) {
  constexpr std::uint64_t kDepth = 300;
  FileBuilder file("nest.js", "javascript");
  file.function("f", {0, 20 * kDepth + 20}, {"app"});
  std::vector<BindingQuery> queries;
  for (std::uint64_t level = 0; level < kDepth; ++level) {
    file.scope(level == 0 ? std::nullopt : std::optional<std::uint64_t>(level - 1),
               {10 * level, 20 * kDepth + 20 - 10 * level});
    // xyz is introduced near the end of each scope. At level L its intro is 20*kDepth+15-10L, for
    // example 6015 at level 0 and 3025 at level 299.
    file.bind(level, "xyz", 20 * kDepth + 15 - 10 * level, BindingKind::Local);
    // seen is introduced at byte 10L+1 in every seventh level, starting at level 0.
    if (level % 7 == 0) file.bind(level, "seen", 10 * level + 1, BindingKind::Local);
    for (std::uint64_t byte : {10 * level + 5, 20 * kDepth + 17 - 10 * level})  // before and after the let
      for (const char* name : {"xyz", "seen"}) queries.push_back({level, name, byte});
  }
  const auto found = lookup_bindings(file.facts(), queries);
  std::size_t bound = 0;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    ASSERT_EQ(found[i], lookup_by_scan(file.facts(), queries[i])) << "query " << i;
    bound += found[i].has_value();
  }
  // The before byte 10L+5 lies ahead of every enclosing xyz intro, so those 300 queries stay
  // unbound. The after byte is 2 past level L's own intro, and every seen query finds a binding.
  // That makes 900 of the 1200 queries bound.
  EXPECT_GT(bound, kDepth);  // the second half of the queries sees bindings
  // A call at byte 2995 in the innermost scope comes 30 bytes before that scope's xyz intro of
  // 3025, so it binds nothing and stays pending.
  file.ref("xyz", RefRole::Call, 10 * (kDepth - 1) + 5).scope = kDepth - 1;
  EXPECT_EQ(pending_lines(build_subgraph(file)), (Lines{"xyz [app] Scoped Call"}));
}

TEST(BindingLookup, MatchesTheScanOnRandomDeepChains) {
  std::mt19937_64 rng(29);
  const std::vector<std::string> names{"a", "b"};
  for (int round = 0; round < 200; ++round) {
    FileBuilder file("r.js");
    // Each round has up to 60 scopes.
    const std::size_t scope_count = 1 + rng() % 60;
    // The parent is s-1 five times in six; otherwise it is a random earlier scope.
    for (std::size_t s = 0; s < scope_count; ++s)  // mostly a chain, sometimes a branch
      file.scope(s == 0 ? std::nullopt : std::optional<std::uint64_t>(rng() % 6 == 0 ? rng() % s : s - 1), {0, 100});
    // One binding in eight takes a random kind and the rest are Local, so intro bytes decide most
    // answers.
    for (std::size_t i = rng() % 80; i > 0; --i)
      file.bind(rng() % scope_count, names[rng() % 2], rng() % 100,
                rng() % 8 == 0 ? static_cast<BindingKind>(rng() % 4) : BindingKind::Local);
    std::vector<BindingQuery> queries;
    for (std::size_t i = 0; i < 20; ++i) queries.push_back({rng() % scope_count, names[rng() % 2], rng() % 100});
    const auto found = lookup_bindings(file.facts(), queries);
    for (std::size_t i = 0; i < queries.size(); ++i)
      ASSERT_EQ(found[i], lookup_by_scan(file.facts(), queries[i])) << "round " << round << " query " << i;
  }
}

// Every unbound reference looks in the file's namespaces: one shared path, not a copy each.
TEST(PendingReferences, UnboundReferencesShareTheFilesPath) {
  std::vector<std::string> package;
  for (int part = 0; part < 40; ++part) package.push_back("p" + std::to_string(part));
  FileBuilder file("src/Deep.java", "java");
  file.function("run", {0, 1000}, package);
  file.scope(std::nullopt, {0, 1000});
  // Even calls name helper and odd ones name run. The run calls sit inside run but have no
  // binding, so they stay pending like the others.
  for (std::uint64_t call = 0; call < 6; ++call) file.ref(call % 2 ? "run" : "helper", RefRole::Call, 10 + call).scope = 0;
  const FileSubgraph subgraph = build_subgraph(file);
  ASSERT_EQ(subgraph.pending.size(), 6u);
  for (const PendingRef& pending : subgraph.pending) {
    EXPECT_EQ(joined(pending.expected_namespaces), joined(package));
    // Equal data pointers show that every pending reference views the one path stored in the
    // subgraph rather than holding its own copy.
    EXPECT_EQ(pending.expected_namespaces.data(), subgraph.pending[0].expected_namespaces.data());
  }
  // path_segments holds the 40 segments once.
  EXPECT_EQ(subgraph.path_segments.size(), package.size());
}

TEST(PendingReferences, CasesBeforeAndAfterTheBindingLookup) {
  FileBuilder file = nested_file();
  file.function("g", {100, 110}, {"app", "util"});  // the file's namespaces come from f: app
  // net is bound by import to crate::io::net. The crate root is dropped, so the call becomes
  // pending on io::net as Exact but is not marked qualified.
  file.bind(1, "net", 10, BindingKind::Import, BindingTarget::import("crate::io::net"));
  // An import of self leaves no path, and the call to nothing does not appear in the pending list.
  file.bind(1, "nothing", 10, BindingKind::Import, BindingTarget::import("self"));
  auto ref = [&](std::string name, RefRole role, std::optional<std::uint64_t> scope = 3) -> Reference& {
    Reference& r = file.ref(std::move(name), role, 50);
    r.scope = scope;
    return r;
  };
  // Module refs and typed refs stay pending even with no scope, and they carry no namespaces.
  ref("modu", RefRole::ModuleRef, std::nullopt);
  ref("Typed", RefRole::TypeRef, std::nullopt).type_ref_ctx = TypeRefContext::Field;
  ref("qual", RefRole::Call).qualifier = "a::b";
  // A call qualified by crate alone gets no pending entry.
  ref("rooted", RefRole::Call).qualifier = "crate";
  Reference& rooted_type = ref("Rooted", RefRole::TypeRef);
  // A :: root qualifier with a return-type context is kept as qualified and typed, with no
  // namespaces.
  rooted_type.qualifier = "::";
  rooted_type.type_ref_ctx = TypeRefContext::ReturnType;
  ref("Crated", RefRole::TypeRef).qualifier = "crate";  // no context: not accepted
  ref("QualType", RefRole::TypeRef).qualifier = "schema";
  ref("net", RefRole::Call);
  ref("nothing", RefRole::Call);
  // A type reference with neither a qualifier nor a context gets empty namespaces, whereas the
  // unbound call below gets the file's app.
  ref("Plain", RefRole::TypeRef);
  ref("unbound", RefRole::Call);
  // A call with no scope is left out.
  ref("scopeless", RefRole::Call, std::nullopt);
  // Pending entries keep the order of the references.
  EXPECT_EQ(pending_lines(build_subgraph(file)), (Lines{
                                                     "modu [] Scoped ModuleRef",
                                                     "Typed [] typed Scoped TypeRef",
                                                     "qual [a::b] qualified Exact Call",
                                                     "Rooted [] qualified typed Exact TypeRef",
                                                     "QualType [schema] qualified Exact TypeRef",
                                                     "net [io::net] Exact Call",
                                                     "Plain [] Scoped TypeRef",
                                                     "unbound [app] Scoped Call",
                                                 }));
}

TEST(PendingReferences, UnboundNameNeedsFileNamespaces) {
  FileBuilder file("plain.py", "python");
  // main has no namespaces, so the file has none to give the unbound helper call, which is dropped
  // instead of left pending.
  file.function("main", {0, 100});
  file.scope(std::nullopt, {0, 100});
  file.ref("helper", RefRole::Call, 10).scope = 0;
  file.ref("outside", RefRole::Call, 100).scope = std::nullopt;  // outside every symbol
  const FileSubgraph subgraph = build_subgraph(file);
  EXPECT_TRUE(subgraph.pending.empty());
  EXPECT_TRUE(subgraph.edges.empty());
}

TEST(PendingReferences, FileWithoutSymbolsResolvesNothing) {
  FileBuilder file("empty.rs");
  file.scope(std::nullopt, {0, 100});
  // Even a module ref, which elsewhere needs no scope, is left out when the file has no symbols.
  file.ref("modu", RefRole::ModuleRef, 10);
  const FileSubgraph subgraph = build_subgraph(file);
  EXPECT_TRUE(subgraph.pending.empty());
}

// One re-export case: the module that encloses it, the from_path, an optional imported name, and
// the module and target that collect_reexports is expected to give. name becomes the test's name.
struct ReExportCase {
  std::string name;
  std::vector<std::string> module;
  std::string from_path;
  std::optional<std::string> imported_name;
  std::vector<std::string> expected_module;
  std::vector<std::string> expected_target;
};
class ReExports : public testing::TestWithParam<ReExportCase> {};
TEST_P(ReExports, TargetFollowsTheFromPath) {
  const ReExportCase& c = GetParam();
  FileBuilder file("src/m.rs");
  // outer [0,1000) encloses c.module [0,100). The re-export at byte 10 is credited to the inner
  // module, as expected_module shows.
  file.module({"outer"}, {0, 1000});
  file.module(c.module, {0, 100});
  Reference& ref = file.ref("Item", RefRole::Import, 10);
  ref.is_reexport = true;
  ref.from_path = c.from_path;
  ref.imported_name = c.imported_name;
  // Modules come from the symbols and re-exports from the references.
  const auto reexports = collect_reexports(file.facts().references, file.facts().symbols);
  ASSERT_EQ(reexports.size(), 1u);
  EXPECT_EQ(reexports[0].module, c.expected_module);
  EXPECT_EQ(reexports[0].name, "Item");
  EXPECT_EQ(reexports[0].target, c.expected_target);
}
// In super_climbs, module a::b with super::x drops b, appends x and then the item name, giving
// a::x::Item. In super_past_root the walk stops at the root, leaving just Item. A top-level module
// named lib or main counts as the root, so its module path is empty, while x::lib keeps its full
// path. An imported_name, when given, takes the place of Item at the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReExports,
    testing::Values(ReExportCase{"crate_root", {"lib"}, "crate::b", std::nullopt, {}, {"b", "Item"}},
                    ReExportCase{"main_root", {"main"}, "crate", "Orig", {}, {"Orig"}},
                    ReExportCase{"super_climbs", {"a", "b"}, "super::x", std::nullopt, {"a", "b"}, {"a", "x", "Item"}},
                    ReExportCase{"super_twice", {"a", "b"}, "super::super::x", "Orig", {"a", "b"}, {"x", "Orig"}},
                    ReExportCase{"super_past_root", {"a"}, "super::super", std::nullopt, {"a"}, {"Item"}},
                    ReExportCase{"relative", {"a", "b"}, "inner::deep", std::nullopt, {"a", "b"},
                                 {"a", "b", "inner", "deep", "Item"}},
                    ReExportCase{"nested_lib_kept", {"x", "lib"}, "self::y", std::nullopt, {"x", "lib"},
                                 {"x", "lib", "y", "Item"}}),
    [](const auto& info) { return info.param.name; });

TEST(ReExportsCollected, OnlyMarkedImportsWithPathInsideAModule) {
  FileBuilder file("src/m.rs");
  file.module({"a"}, {0, 100});
  auto reexport = [&](std::uint64_t byte, bool marked, std::optional<std::string> from_path) {
    Reference& ref = file.ref("Item", RefRole::Import, byte);
    ref.is_reexport = marked;
    ref.from_path = std::move(from_path);
  };
  reexport(10, true, "crate::b");
  reexport(20, false, "crate::b");
  reexport(30, true, std::nullopt);
  reexport(150, true, "crate::b");  // outside every module
  // Only the reference at byte 10 counts: the one at 20 is unmarked, the one at 30 has no path,
  // and the one at 150 lies outside module a [0,100).
  EXPECT_EQ(collect_reexports(file.facts().references, file.facts().symbols).size(), 1u);
}

}  // namespace
}  // namespace vornik::resolve::incremental
