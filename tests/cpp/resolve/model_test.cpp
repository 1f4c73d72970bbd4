// The indexed resolvers (sweeps, interned groups, tail indexes, component-wise re-export search)
// against a plain model of the same rules, on many small random inputs with deliberate name
// collisions, oversized candidate lists, re-export cycles and malformed files.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "resolve/builders.hpp"
#include "resolve/literal_model.hpp"
#include "resolve/resolve.hpp"

namespace vornik::resolve {
namespace {

using namespace fixture;

// Generates random FileFacts from a seed, so a failing seed reproduces the same input. Small word
// pools force name collisions, and rare draws add malformed pieces such as symbols claiming other
// files, globals with no steps, repeated ids, references in other files and parent cycles.
class RandomFacts {
 public:
  explicit RandomFacts(std::uint64_t seed) : rng_(seed) {}

  // One to five files; with only four paths, repeated paths arise and exercise the prologue's rule
  // that the last file for a path wins.
  std::vector<FileFacts> files() {
    std::vector<FileFacts> out;
    for (int n = 1 + pick(5); n > 0; --n) out.push_back(file());
    return out;
  }

 private:
  // A value in [0, n); n must be positive, which is why drawing from the file's symbols below is
  // guarded by an emptiness check.
  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }
  bool chance(int percent) { return pick(100) < percent; }
  template <class T>
  const T& any_of(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))];
  }

  // Between zero and max_depth words, repeats allowed, so some ids have no namespace at all.
  std::vector<std::string> namespaces(int max_depth) {
    std::vector<std::string> out;
    for (int depth = pick(max_depth + 1); depth > 0; --depth) out.push_back(any_of(ns_words_));
    return out;
  }

  // A module's own name becomes its last Namespace step, and a method sits under a Type step with
  // a random name, so namespace and enclosing-path matches have something to find.
  std::vector<Descriptor> steps(SymbolKind kind, const std::string& name, std::vector<std::string> ns) {
    std::vector<Descriptor> out = symbol::namespace_descriptors(ns);
    switch (kind) {
      case SymbolKind::Module: out.push_back(Descriptor::namespace_(name)); break;
      case SymbolKind::Method:
        out.push_back(Descriptor::type(any_of(names_)));
        out.push_back(Descriptor::method(name));
        break;
      case SymbolKind::Struct:
      case SymbolKind::Trait:
      case SymbolKind::Table: out.push_back(Descriptor::type(name)); break;
      default: out.push_back(Descriptor::term(name)); break;
    }
    return out;
  }

  FileFacts file() {
    FileFacts f;
    f.file = any_of(paths_);
    f.lang = "rust";
    std::set<SymbolId> ids;
    auto add_symbol = [&](Symbol s, bool allow_repeat) {
      // A duplicate id within the file is added only when allow_repeat is drawn, giving the
      // prologue repeated ids to de-duplicate.
      if (!ids.insert(s.id).second && !allow_repeat) return;
      f.symbols.push_back(std::move(s));
    };
    for (int n = pick(9); n > 0; --n) {
      Symbol s;
      s.kind = any_of(kinds_);
      s.name = any_of(names_);
      s.file = chance(5) ? any_of(paths_) : f.file;  // a symbol may claim another file
      s.line = 1;
      s.span.start = static_cast<std::uint64_t>(pick(60));
      s.span.end = s.span.start + static_cast<std::uint64_t>(pick(60));
      // About 5% local ids and a small share of globals with no steps, which have no definition
      // key and are indexed nowhere.
      if (chance(5))
        s.id = SymbolId::local(f.file, s.name);
      else if (chance(3))
        s.id = SymbolId::global("rust", {});
      else
        s.id = SymbolId::global("rust", steps(s.kind, s.name, namespaces(2)));
      add_symbol(std::move(s), chance(2));
    }
    // Adds 17 to 76 symbols named run, each under at least one namespace; together with the others
    // this can push a candidate list past the 64 cap.
    if (chance(12)) {  // many same-named definitions: tail indexes and the 64 cap
      for (int n = 17 + pick(60); n > 0; --n) {
        Symbol s;
        s.kind = chance(80) ? SymbolKind::Function : SymbolKind::Struct;
        s.name = "run";
        s.file = f.file;
        s.line = 1;
        // Starts below 60 and ends at 60 or later, so these spans overlap and many references fall
        // inside several of them.
        s.span = {static_cast<std::uint64_t>(pick(60)), static_cast<std::uint64_t>(60 + pick(30))};
        auto ns = namespaces(3);
        if (ns.empty()) ns.push_back(any_of(ns_words_));
        s.id = SymbolId::global("rust", steps(s.kind, s.name, ns));
        add_symbol(std::move(s), false);
      }
    }
    const int scopes = pick(6);
    for (int s = 0; s < scopes; ++s) {
      std::optional<std::uint64_t> parent;
      // A parent is always an earlier scope, so the scopes form a tree unless the cycle below is
      // drawn.
      if (s > 0 && chance(80)) parent = static_cast<std::uint64_t>(pick(s));
      const auto start = static_cast<std::uint64_t>(pick(40));
      f.scopes.push_back({parent, {start, start + static_cast<std::uint64_t>(pick(60))}, graph::ScopeKind::Block});
    }
    if (scopes > 1 && chance(2)) f.scopes[0].parent = static_cast<std::uint64_t>(scopes - 1);  // a cycle
    for (int n = pick(13); n > 0; --n) {
      Reference r;
      r.name = chance(85) ? any_of(names_) : any_of(ns_words_);
      // The role is drawn from the first seven RefRole values by their numeric order.
      r.role = static_cast<RefRole>(pick(7));
      r.occ = {chance(3) ? any_of(paths_) : f.file, 1, 0, static_cast<std::uint64_t>(pick(90))};
      if (scopes > 0 && chance(75)) r.scope = static_cast<std::uint64_t>(pick(scopes));
      if (chance(30)) r.qualifier = any_of(qualifiers_);
      if (chance(35)) r.from_path = any_of(from_paths_);
      r.is_reexport = chance(35);
      if (chance(20)) r.imported_name = any_of(names_);
      if (chance(35)) r.type_ref_ctx = TypeRefContext::Field;
      r.cross_artifact = chance(10);
      f.references.push_back(std::move(r));
      if (chance(4)) f.references.push_back(f.references.back());  // an exact repeat
    }
    if (scopes > 0)
      for (int n = pick(8); n > 0; --n) {
        Binding b;
        b.scope = static_cast<std::uint64_t>(pick(scopes));
        b.name = any_of(names_);
        b.intro = static_cast<std::uint64_t>(pick(90));
        // The kind is drawn from the first four BindingKind values; the target is a definition
        // from this file 30% of the time when symbols exist, an import 30%, and local otherwise.
        b.kind = static_cast<BindingKind>(pick(4));
        const int target = pick(10);
        if (target < 3 && !f.symbols.empty())
          b.target = BindingTarget::definition(any_of(f.symbols).id);
        else if (target < 6)
          b.target = BindingTarget::import(any_of(from_paths_));
        else
          b.target = BindingTarget::local();
        f.bindings.push_back(std::move(b));
      }
    return f;
  }

  std::mt19937_64 rng_;
  const std::vector<std::string> paths_{"p0.rs", "p1.rs", "p2.rs", "p3.rs"};
  const std::vector<std::string> names_{"a", "b", "T", "run", "lib", "main"};
  const std::vector<std::string> ns_words_{"x", "y", "b", "lib", "main"};
  const std::vector<SymbolKind> kinds_{SymbolKind::Function, SymbolKind::Struct, SymbolKind::Method,
                                       SymbolKind::Module,   SymbolKind::Trait,  SymbolKind::Other,
                                       SymbolKind::Table};
  const std::vector<std::string> qualifiers_{"b", "x::y", "crate", "::", "self", "T", "lib", "super::x"};
  const std::vector<std::string> from_paths_{"crate::x",    "super::y", "crate::b", "x::y", "lib",
                                             "crate",       "super",    "y",        "self", "super::super::b",
                                             "crate::x::y", "./b"};
};

// Labels and edge lines are compared first so a mismatch prints readable text; full equality then
// catches differences in any remaining field.
void expect_same(const Result<graph::Vornik>& actual, const Result<graph::Vornik>& expected, std::uint64_t seed) {
  ASSERT_EQ(actual.has_value(), expected.has_value()) << "seed " << seed;
  if (!expected) {
    EXPECT_EQ(actual.error(), expected.error()) << "seed " << seed;
    return;
  }
  EXPECT_EQ(symbol_labels(*actual), symbol_labels(*expected)) << "seed " << seed;
  EXPECT_EQ(edge_lines(*actual), edge_lines(*expected)) << "seed " << seed;
  EXPECT_TRUE(*actual == *expected) << "seed " << seed;
}

TEST(AgainstPlainModel, NameTier) {
  for (std::uint64_t seed = 0; seed < 3000; ++seed) {
    auto files = RandomFacts(seed).files();
    expect_same(resolve(files, Tier::Name), model::resolve_name_tier(files), seed);
    // Stops at the first failing seed so the output holds one reproducible case.
    if (HasFailure()) return;
  }
}

TEST(AgainstPlainModel, ScopeTier) {
  for (std::uint64_t seed = 0; seed < 3000; ++seed) {
    auto files = RandomFacts(seed).files();
    expect_same(resolve(files, Tier::Scope), model::resolve_scope_tier(files), seed);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace vornik::resolve
