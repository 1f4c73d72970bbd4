/*
 * Computes the name tier and the scope tier of resolution as plain linear scans and recursion, and
 * returns a graph of symbols and edges that the indexed resolvers are compared against. Both tiers
 * start from the prologue, which validates every file, keeps only the last file for each path and
 * de-duplicates symbols by id. Both end with keep_first_keys, so the first edge for each key wins.
 * The name tier picks a source symbol for each reference and links it to same-named symbols,
 * grading confidence by candidate count and namespace match. The scope tier resolves local and
 * definition bindings directly and defers everything else as Pending records, which Global
 * resolves only after every kept file's definitions and re-exports are indexed.
 */
#include "resolve/literal_model.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>

#include "graph/validate.hpp"

namespace vornik::resolve::model {
namespace {

using namespace graph;
using Path = std::vector<std::string>;
using symbol::Descriptor;

// Splits a path on '.', '/' and ':' and keeps the named segments, dropping empty pieces and the
// relative words self, crate and super; for example "crate::x::y" gives [x, y], "./b" gives [b]
// and "super::super::b" gives [b].
Path normalize(const std::string& text) {
  Path out;
  std::string current;
  auto flush = [&] {
    if (!current.empty() && current != "." && current != ".." && current != "self" && current != "crate" &&
        current != "super")
      out.push_back(current);
    current.clear();
  };
  for (char c : text) {
    if (c == '.' || c == '/' || c == ':')
      flush();
    else
      current += c;
  }
  flush();
  return out;
}

// Names of the Namespace steps of a global id, in order, skipping Type, Term and Method steps; a
// local id gives an empty path.
Path namespaces_of(const SymbolId& id) {
  Path out;
  if (const auto* g = id.as_global())
    for (const auto& d : g->descriptors)
      if (d.kind == Descriptor::Kind::Namespace) out.push_back(d.name);
  return out;
}

// True when tail equals the last tail.size() elements of path; an empty tail matches any path.
bool has_suffix(const Path& path, const Path& tail) {
  if (path.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (path[path.size() - tail.size() + i] != tail[i]) return false;
  return true;
}

// An empty ns, a local id or a global with no steps never matches, so an empty expectation cannot
// act as a wildcard here.
bool ns_end_with(const SymbolId& id, const Path& ns) {
  if (ns.empty() || id.is_local() || id.as_global()->descriptors.empty()) return false;
  return has_suffix(namespaces_of(id), ns);
}

// Unlike ns_end_with, this compares the names of every step but the last, whatever their kind, so
// a method with steps [x, Type T, Method run] matches the path [T] or [x, T].
bool enclosing_end_with(const SymbolId& id, const Path& path) {
  if (path.empty() || id.is_local() || id.as_global()->descriptors.empty()) return false;
  Path names;
  const auto& steps = id.as_global()->descriptors;
  for (std::size_t i = 0; i + 1 < steps.size(); ++i) names.push_back(steps[i].name);
  return has_suffix(names, path);
}

// The key definitions are grouped under: the text of a local id, or the last step's name of a
// global one; a global with no steps has no key and is indexed nowhere.
std::optional<std::string> def_key(const SymbolId& id) {
  if (const auto* l = id.as_local()) return l->id;
  const auto& steps = id.as_global()->descriptors;
  if (steps.empty()) return std::nullopt;
  return steps.back().name;
}

// Kinds that a reference in a type context may land on; TypeRef candidates of any other kind are
// skipped.
bool type_like(SymbolKind k) {
  switch (k) {
    case SymbolKind::Struct: case SymbolKind::Enum: case SymbolKind::Trait: case SymbolKind::Interface:
    case SymbolKind::Class: case SymbolKind::TypeAlias: case SymbolKind::Table: case SymbolKind::View:
      return true;
    default:
      return false;
  }
}

// Index into `candidates` (symbols given by pointer, in order).
std::optional<std::size_t> innermost(const std::vector<const Symbol*>& candidates, std::uint64_t byte) {
  // Spans are half-open, so an empty span contains nothing; the strict < keeps the earlier
  // candidate when two containing spans are equally long, e.g. [10,20) and [12,22) around byte 15
  // give the first.
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const auto& s = candidates[i]->span;
    if (!(s.start <= byte && byte < s.end)) continue;
    if (!best || s.end - s.start < candidates[*best]->span.end - candidates[*best]->span.start) best = i;
  }
  return best;
}

// kept points into the caller's vector of files, so it is valid only while that vector lives.
struct Prologue {
  std::vector<const FileFacts*> kept;
  std::vector<Symbol> symbols;
};

Result<Prologue> prologue(const std::vector<FileFacts>& files) {
  // Every file is validated, including ones dropped below, and the first failure is returned as
  // is.
  for (const auto& f : files)
    if (auto ok = validate_structure(f); !ok) return std::unexpected(ok.error());
  Prologue p;
  for (std::size_t i = 0; i < files.size(); ++i) {
    bool later = false;
    // A file is kept only if no later file has the same path, e.g. paths [p0, p1, p0] keep indices
    // 1 and 2, in that order.
    for (std::size_t j = i + 1; j < files.size(); ++j) later = later || files[j].file == files[i].file;
    if (!later) p.kept.push_back(&files[i]);
  }
  for (const auto* f : p.kept)
    for (const auto& s : f->symbols) {
      bool seen = false;
      // Across kept files in order, a repeated symbol id keeps its first occurrence.
      for (const auto& t : p.symbols) seen = seen || t.id == s.id;
      if (!seen) p.symbols.push_back(s);
    }
  return p;
}

// A cross-artifact reference always gets NameOnly with CrossArtifact provenance, whatever
// confidence and provenance the caller passed.
Edge edge_for(const SymbolId& from, const SymbolId& to, const Reference& ref, Confidence c, Provenance p) {
  if (ref.cross_artifact) {
    c = Confidence::NameOnly;
    p = Provenance::CrossArtifact;
  }
  return Edge{from, to, ref.role, c, p, ref.occ};
}

// Keeps the first edge for each key and preserves order; the scan is quadratic, which suits the
// small inputs this model serves.
void keep_first_keys(std::vector<Edge>& edges) {
  std::vector<Edge> kept;
  for (const auto& e : edges) {
    bool seen = false;
    for (const auto& k : kept) seen = seen || k.key() == e.key();
    if (!seen) kept.push_back(e);
  }
  edges = std::move(kept);
}

}  // namespace

Result<Vornik> resolve_name_tier(const std::vector<FileFacts>& files) {
  auto p = prologue(files);
  if (!p) return std::unexpected(p.error());
  const auto& syms = p->symbols;
  // Symbol indices grouped by name: mods holds modules, defs every other symbol by def_key, any
  // holds both, and by_file groups by each symbol's own file field, which may name a file other
  // than the one it came from.
  std::map<std::string, std::vector<std::size_t>> defs, mods, any, by_file;
  for (std::size_t i = 0; i < syms.size(); ++i) {
    by_file[syms[i].file].push_back(i);
    if (syms[i].kind == SymbolKind::Module) {
      mods[syms[i].name].push_back(i);
      any[syms[i].name].push_back(i);
    } else if (auto k = def_key(syms[i].id)) {
      defs[*k].push_back(i);
      any[*k].push_back(i);
    }
  }
  std::vector<Edge> edges;
  for (const auto* f : p->kept) {
    std::vector<const Symbol*> cands;
    std::vector<std::size_t> cand_pos;
    // Source candidates are the de-duplicated symbols that claim this file, not the file's own
    // symbol list.
    if (by_file.count(f->file))
      for (auto i : by_file[f->file]) {
        cands.push_back(&syms[i]);
        cand_pos.push_back(i);
      }
    for (const auto& ref : f->references) {
      std::optional<std::size_t> from;
      // An implementation reference with a qualifier takes its source from the qualifier's name:
      // the one symbol so named in this file or, if none is in this file, the one so named
      // anywhere. If neither case holds it falls back to the innermost symbol around the
      // reference.
      if (ref.role == RefRole::IsImplementation && ref.qualifier) {
        std::vector<std::size_t> L = any.count(*ref.qualifier) ? any[*ref.qualifier] : std::vector<std::size_t>{};
        std::vector<std::size_t> S;
        for (auto i : L)
          if (syms[i].file == f->file) S.push_back(i);
        if (S.size() == 1)
          from = S[0];
        else if (S.empty() && L.size() == 1)
          from = L[0];
      }
      if (!from)
        if (auto at = innermost(cands, ref.occ.byte)) from = cand_pos[*at];
      if (!from) continue;
      // ModuleRef looks among modules, TypeRef among modules and definitions together, and every
      // other role among definitions only.
      auto& map = ref.role == RefRole::ModuleRef ? mods : ref.role == RefRole::TypeRef ? any : defs;
      if (!map.count(ref.name)) continue;
      Path expected;
      // Only an import with a from path gets an expected namespace; without one, match stays empty
      // and the candidate count alone decides confidence.
      if (ref.role == RefRole::Import && ref.from_path) expected = normalize(*ref.from_path);
      std::vector<std::size_t> counted;
      std::optional<std::size_t> match;
      bool ambiguous = false;
      // counted collects every same-named candidate other than the source; match is the first
      // whose namespaces end with the expected path, and a second such candidate marks the
      // reference ambiguous.
      for (auto i : map[ref.name]) {
        if (i == *from) continue;
        if (ref.role == RefRole::TypeRef && ref.type_ref_ctx && !type_like(syms[i].kind)) continue;
        counted.push_back(i);
        if (!expected.empty() && ns_end_with(syms[i].id, expected)) {
          if (match)
            ambiguous = true;
          else
            match = i;
        }
      }
      // More than 64 candidates caps the output: an ambiguous or unmatched reference then yields
      // no edges, and a matched one yields only the edge to its match.
      const bool many = counted.size() > 64;
      if (ambiguous) {
        if (many) continue;
        for (auto i : counted)
          edges.push_back(edge_for(syms[*from].id, syms[i].id, ref, Confidence::NameOnly, Provenance::SymbolTable));
      } else if (match) {
        if (many) {
          edges.push_back(Edge{syms[*from].id, syms[*match].id, ref.role, Confidence::Scoped, Provenance::SymbolTable,
                               ref.occ});
          continue;
        }
        // Example: two candidates named run, one under namespace x, for an import from crate::x;
        // the one under x gets Scoped and the other NameOnly.
        for (auto i : counted)
          edges.push_back(edge_for(syms[*from].id, syms[i].id, ref,
                                   i == *match ? Confidence::Scoped : Confidence::NameOnly, Provenance::SymbolTable));
      } else {
        if (many) continue;
        // Without a namespace match, a single candidate is Scoped and several are each NameOnly.
        for (auto i : counted)
          edges.push_back(edge_for(syms[*from].id, syms[i].id, ref,
                                   counted.size() == 1 ? Confidence::Scoped : Confidence::NameOnly,
                                   Provenance::SymbolTable));
      }
    }
  }
  // Repeated references or symbols can produce equal keys; only the first edge of each survives.
  keep_first_keys(edges);
  return Vornik{std::move(p->symbols), std::move(edges)};
}

namespace {

// A reference deferred until every kept file is indexed. It records its name, the namespace path
// expected around its target, its occurrence and source, how target() should search (qualified,
// typed), whether it crosses artifacts, and the confidence its edge gets.
struct Pending {
  std::string name;
  Path expected;
  Occurrence occ;
  SymbolId from;
  bool qualified = false, typed = false, cross = false;
  Confidence confidence = Confidence::Scoped;
  RefRole role = RefRole::Call;
};
// A re-export found inside module: the name it is exported under there and the full path of what
// it names.
struct ReExp {
  Path module;
  std::string name;
  Path target;
};
// Ordering uses only the file and the index within that file, so sets of instances iterate in file
// order and id plays no part in comparison.
struct Instance {
  std::string file;
  std::size_t index;
  SymbolId id;
  bool operator<(const Instance& o) const { return std::tie(file, index) < std::tie(o.file, o.index); }
};

// Needs ref.scope to hold a value. Walks from the reference's scope up through parents and returns
// the chosen binding of the nearest scope that has one. The walk stops after as many steps as
// there are scopes, at a missing parent or at an out-of-range index, so a parent cycle cannot loop
// forever.
std::optional<std::size_t> find_binding(const FileFacts& f, const Reference& ref) {
  if (f.scopes.empty() || f.bindings.empty()) return std::nullopt;
  std::optional<std::uint64_t> s = *ref.scope;
  for (std::size_t steps = 0; steps < f.scopes.size() && s && *s < f.scopes.size(); ++steps) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < f.bindings.size(); ++i) {
      const auto& b = f.bindings[i];
      if (b.scope != *s || b.name != ref.name) continue;
      // A Local binding introduced after the reference is not yet visible; other kinds are visible
      // throughout their scope. The visible binding with the latest intro wins, a tie going to the
      // later binding, e.g. intros 5 and 12 before byte 20 pick 12.
      if (b.kind == BindingKind::Local && b.intro > ref.occ.byte) continue;
      if (!best || b.intro >= f.bindings[*best].intro) best = i;
    }
    if (best) return best;
    s = f.scopes[*s].parent;
  }
  return std::nullopt;
}

// Only re-export imports with a from path that lie inside a module symbol of this file count; the
// innermost module around the reference is the module exporting the name.
std::vector<ReExp> reexports_of(const FileFacts& f) {
  std::vector<ReExp> out;
  std::vector<const Symbol*> modules;
  for (const auto& s : f.symbols)
    if (s.kind == SymbolKind::Module) modules.push_back(&s);
  for (const auto& ref : f.references) {
    if (ref.role != RefRole::Import || !ref.is_reexport || !ref.from_path) continue;
    auto at = innermost(modules, ref.occ.byte);
    if (!at) continue;
    Path module = namespaces_of(modules[*at]->id);
    // A module whose whole path is lib or main stands for the crate root, so its re-exports are
    // keyed from the empty path.
    if (module == Path{"lib"} || module == Path{"main"}) module.clear();
    Path target;
    const std::string& fp = *ref.from_path;
    // Paths rooted at crate are absolute. Otherwise each leading super drops one segment from the
    // module path, stopping at empty, and the normalized rest is appended; module [x, y] with from
    // path super::b gives [x, b].
    if (fp == "crate" || fp.rfind("crate::", 0) == 0) {
      target = normalize(fp);
    } else {
      std::size_t supers = 0;
      std::size_t pos = 0;
      while (true) {
        std::size_t sep = fp.find("::", pos);
        std::string piece = fp.substr(pos, sep == std::string::npos ? std::string::npos : sep - pos);
        if (piece != "super") break;
        ++supers;
        if (sep == std::string::npos) break;
        pos = sep + 2;
      }
      target = module;
      for (std::size_t i = 0; i < supers && !target.empty(); ++i) target.pop_back();
      for (auto& s : normalize(fp)) target.push_back(s);
    }
    // The exported item is the imported name when given, else the reference's name; re-exporting a
    // under module [x, y] from super::b yields key [x, y, a] and target [x, b, a].
    target.push_back(ref.imported_name ? *ref.imported_name : ref.name);
    out.push_back({module, ref.name, target});
  }
  return out;
}

struct Global {
  std::map<std::string, std::set<Instance>> defs, mods, types;
  std::map<Path, std::vector<Path>> reexports;

  // Collects every instance a path can reach: definitions named by its last segment (only
  // type-like ones with types_only) whose namespaces end with its prefix, plus whatever each
  // re-export registered under this exact path resolves to. chain holds the paths on the current
  // recursion, so a re-export cycle contributes nothing; erasing on return lets the same path
  // resolve again through another branch.
  std::set<Instance> resolved(const Path& path, bool types_only, std::set<Path>& chain) const {
    std::set<Instance> out;
    if (path.empty() || chain.count(path)) return out;
    chain.insert(path);
    const std::string& last = path.back();
    Path prefix(path.begin(), path.end() - 1);
    const auto& map = types_only ? types : defs;
    if (auto it = map.find(last); it != map.end())
      for (const auto& inst : it->second)
        if (inst.id.is_global() && (prefix.empty() || has_suffix(namespaces_of(inst.id), prefix))) out.insert(inst);
    if (auto it = reexports.find(path); it != reexports.end())
      for (const auto& target : it->second)
        for (const auto& inst : resolved(target, types_only, chain)) out.insert(inst);
    chain.erase(path);
    return out;
  }

  // With no expected namespace a name resolves only when it has exactly one instance; otherwise
  // exactly one instance's namespaces must end with ns, which a local id never does.
  std::optional<SymbolId> unique(const std::map<std::string, std::set<Instance>>& map, const std::string& name,
                                 const Path& ns) const {
    auto it = map.find(name);
    if (it == map.end()) return std::nullopt;
    if (ns.empty()) return it->second.size() == 1 ? std::optional(it->second.begin()->id) : std::nullopt;
    std::optional<SymbolId> found;
    int count = 0;
    for (const auto& inst : it->second)
      if (ns_end_with(inst.id, ns)) {
        ++count;
        found = inst.id;
      }
    return count == 1 ? found : std::nullopt;
  }

  // Succeeds only when ns followed by name reaches exactly one instance, directly or through
  // re-exports.
  std::optional<SymbolId> reexport(const std::string& name, const Path& ns, bool types_only) const {
    Path path = ns;
    path.push_back(name);
    std::set<Path> chain;
    auto s = resolved(path, types_only, chain);
    return s.size() == 1 ? std::optional(s.begin()->id) : std::nullopt;
  }

  // A module reference searches modules only. A typed TypeRef tries re-exports, then type-like
  // definitions. An untyped TypeRef tries re-exports, modules, then all definitions. A qualified
  // reference tries re-exports, then a unique definition whose namespaces or enclosing steps end
  // with the qualifier, so T::run can reach a method under type T. Any other reference tries
  // re-exports, then a unique definition.
  std::optional<SymbolId> target(const Pending& p) const {
    const auto& n = p.name;
    const auto& E = p.expected;
    if (p.role == RefRole::ModuleRef) return unique(mods, n, E);
    if (p.role == RefRole::TypeRef && p.typed) {
      if (auto t = reexport(n, E, true)) return t;
      return unique(types, n, E);
    }
    if (p.role == RefRole::TypeRef) {
      if (auto t = reexport(n, E, false)) return t;
      if (auto t = unique(mods, n, E)) return t;
      return unique(defs, n, E);
    }
    if (p.qualified) {
      if (auto t = reexport(n, E, false)) return t;
      auto it = defs.find(n);
      if (it == defs.end()) return std::nullopt;
      std::optional<SymbolId> found;
      int count = 0;
      for (const auto& inst : it->second)
        if (ns_end_with(inst.id, E) || enclosing_end_with(inst.id, E)) {
          ++count;
          found = inst.id;
        }
      return count == 1 ? found : std::nullopt;
    }
    if (auto t = reexport(n, E, false)) return t;
    return unique(defs, n, E);
  }
};

}  // namespace

Result<Vornik> resolve_scope_tier(const std::vector<FileFacts>& files) {
  auto p = prologue(files);
  if (!p) return std::unexpected(p.error());
  std::vector<Edge> edges;
  std::vector<Pending> pending;
  Global global;
  for (const auto* f : p->kept) {
    // Every symbol of a kept file is indexed, including ones whose id the prologue dropped as a
    // repeat, each identified by file and position.
    for (std::size_t i = 0; i < f->symbols.size(); ++i) {
      const auto& s = f->symbols[i];
      Instance inst{f->file, i, s.id};
      if (s.kind == SymbolKind::Module) {
        global.mods[s.name].insert(inst);
      } else if (auto k = def_key(s.id)) {
        global.defs[*k].insert(inst);
        if (type_like(s.kind)) global.types[*k].insert(inst);
      }
    }
    // Re-exports under the same key accumulate; each target is resolved later.
    for (const auto& r : reexports_of(*f)) {
      Path key = r.module;
      key.push_back(r.name);
      global.reexports[key].push_back(r.target);
    }
    // A file without symbols still contributes re-exports, but its references have no source and
    // are skipped.
    if (f->symbols.empty()) continue;
    // Unqualified references without a binding fall back to the namespaces of the file's first
    // symbol that has any.
    Path file_ns;
    for (const auto& s : f->symbols)
      if (auto ns = namespaces_of(s.id); !ns.empty()) {
        file_ns = ns;
        break;
      }
    std::vector<const Symbol*> own;
    // Unlike the name tier, sources come from this file's own symbols, whatever their file field
    // says.
    for (const auto& s : f->symbols) own.push_back(&s);
    for (const auto& ref : f->references) {
      auto at = innermost(own, ref.occ.byte);
      if (!at) continue;
      const SymbolId& from = own[*at]->id;
      const bool typed = ref.role == RefRole::TypeRef && ref.type_ref_ctx;
      auto pend = [&](Path e, Confidence c, bool qualified = false, bool t = false) {
        pending.push_back({ref.name, std::move(e), ref.occ, from, qualified, t, ref.cross_artifact, c, ref.role});
      };
      if (ref.role == RefRole::ModuleRef) {
        pend({}, Confidence::Scoped);
        continue;
      }
      if (typed && !ref.qualifier) {
        pend({}, Confidence::Scoped, false, true);
        continue;
      }
      // A qualifier that normalize reduces to nothing, such as self, drops the reference, unless
      // the reference is typed and the qualifier is :: or crate, which then searches from the root
      // with an empty expected path.
      if (ref.qualifier) {
        Path n = normalize(*ref.qualifier);
        if (!n.empty() || (typed && (*ref.qualifier == "::" || *ref.qualifier == "crate")))
          pend(n, Confidence::Exact, true, typed);
        continue;
      }
      // Only references with a scope can meet bindings; the rest are dropped here.
      if (!ref.scope) continue;
      if (auto b = find_binding(*f, ref)) {
        const auto& binding = f->bindings[*b];
        switch (binding.kind) {
          case BindingKind::Local:
          case BindingKind::Param: {
            // A reference at the binding's own intro byte is the declaration itself and gets no
            // edge; any other links to a local id built from file, scope, name and intro, e.g.
            // p0.rs@2:a@14.
            if (binding.intro == ref.occ.byte) break;
            auto id = SymbolId::local(f->file, f->file + "@" + std::to_string(binding.scope) + ":" + binding.name + "@" +
                                                   std::to_string(binding.intro));
            edges.push_back(edge_for(from, id, ref, Confidence::Exact, Provenance::ScopeGraph));
            break;
          }
          case BindingKind::Import: {
            if (binding.target.kind != BindingTarget::Kind::Import) break;
            Path segs = normalize(binding.target.import_path);
            if (segs.empty()) break;
            pend(segs, Confidence::Exact);
            break;
          }
          case BindingKind::Definition: {
            // A definition binding yields an immediate Scoped edge unless it points at the source
            // itself.
            if (binding.target.kind != BindingTarget::Kind::Def || binding.target.def == from) break;
            edges.push_back(edge_for(from, binding.target.def, ref, Confidence::Scoped, Provenance::ScopeGraph));
            break;
          }
        }
        // Once a binding is found, even one that yields nothing, the reference gets no fallback
        // search.
        continue;
      }
      // With no binding, a type reference searches with no namespace, any other reference within
      // the file's namespace, and a reference in a file with no namespace is dropped.
      if (ref.role == RefRole::TypeRef)
        pend({}, Confidence::Scoped);
      else if (!file_ns.empty())
        pend(file_ns, Confidence::Scoped);
    }
  }
  // Pending references are resolved only here, after every kept file is indexed, so targets and
  // re-exports from later files are found; a target equal to the source is dropped.
  for (const auto& pr : pending) {
    auto t = global.target(pr);
    if (!t || *t == pr.from) continue;
    Edge e{pr.from, *t, pr.role, pr.confidence, Provenance::ScopeGraph, pr.occ};
    if (pr.cross) {
      e.confidence = Confidence::NameOnly;
      e.provenance = Provenance::CrossArtifact;
    }
    edges.push_back(e);
  }
  // Binding edges were pushed during the file loop and pending ones after it, so on a key clash
  // the binding edge is the one kept.
  keep_first_keys(edges);
  return Vornik{std::move(p->symbols), std::move(edges)};
}

}  // namespace vornik::resolve::model
