// Per-file half of the tier "scope": references bound in the file's own scopes become edges,
// the others become pending references for the stitching pass.
#include "resolve/incremental/subgraph.hpp"

#include <optional>
#include <utility>

#include "resolve/incremental/binding_lookup.hpp"
#include "resolve/support.hpp"

namespace vornik::resolve::incremental {

using graph::Binding;
using graph::BindingKind;
using graph::BindingTarget;
using graph::Confidence;
using graph::FileFacts;
using graph::Provenance;
using graph::Reference;
using graph::RefRole;
using graph::Symbol;
using graph::SymbolKind;

namespace {

std::vector<std::string> copy_segments(std::span<const std::string_view> segments) {
  return {segments.begin(), segments.end()};
}

// The namespaces of the file's first symbol that has any: unbound names are looked for there.
std::vector<std::string_view> file_namespaces(std::span<const Symbol> symbols) {
  std::vector<std::string_view> path;
  for (const Symbol& symbol : symbols) {
    namespace_path(symbol.id, path);
    if (!path.empty()) return path;
  }
  return {};
}

// A local variable or parameter is identified by where its binding stands: path@scope:name@intro.
graph::SymbolId binding_id(const std::string& file, const Binding& binding) {
  const std::string scope = std::to_string(binding.scope);
  const std::string intro = std::to_string(binding.intro);
  std::string id;
  id.reserve(file.size() + scope.size() + binding.name.size() + intro.size() + 3);
  id += file;
  id += '@';
  id += scope;
  id += ':';
  id += binding.name;
  id += '@';
  id += intro;
  return graph::SymbolId::local(file, std::move(id));
}

bool is_typed(const Reference& ref) { return ref.role == RefRole::TypeRef && ref.type_ref_ctx.has_value(); }

// Whether the reference reaches the binding lookup (steps before it settle the others).
bool needs_binding(const Reference& ref) {
  return ref.role != RefRole::ModuleRef && !is_typed(ref) && !ref.qualifier && ref.scope;
}

class SubgraphBuilder {
 public:
  SubgraphBuilder(const FileFacts& facts, FileSubgraph& out)
      : facts_(facts), out_(out) {
    out_.local_ids.resize(facts.bindings.size());
    self_checked_.resize(facts.bindings.size());
  }

  void run() {
    const auto& refs = facts_.references;
    std::vector<graph::ByteSpan> spans;
    spans.reserve(facts_.symbols.size());
    for (const Symbol& symbol : facts_.symbols) spans.push_back(symbol.span);
    std::vector<std::uint64_t> bytes;
    bytes.reserve(refs.size());
    for (const Reference& ref : refs) bytes.push_back(ref.occ.byte);
    const auto enclosing = innermost_symbols(spans, bytes);

    std::vector<BindingQuery> queries;
    std::vector<std::uint32_t> query_of(refs.size(), 0);
    for (std::uint32_t ref_idx = 0; ref_idx < refs.size(); ++ref_idx) {
      if (!enclosing[ref_idx] || !needs_binding(refs[ref_idx])) continue;
      query_of[ref_idx] = static_cast<std::uint32_t>(queries.size());
      queries.push_back({*refs[ref_idx].scope, refs[ref_idx].name, refs[ref_idx].occ.byte});
    }
    const auto bound = lookup_bindings(facts_, queries);

    namespaces_ = keep_path(file_namespaces(facts_.symbols));
    for (std::uint32_t ref_idx = 0; ref_idx < refs.size(); ++ref_idx) {
      if (!enclosing[ref_idx]) continue;  // outside every symbol: nothing to link it from
      const Reference& ref = refs[ref_idx];
      const graph::SymbolId& from = facts_.symbols[*enclosing[ref_idx]].id;
      const std::optional<std::uint32_t> binding =
          needs_binding(ref) ? bound[query_of[ref_idx]] : std::optional<std::uint32_t>{};
      resolve_reference(ref, from, binding);
    }
  }

 private:
  void resolve_reference(const Reference& ref, const graph::SymbolId& from, std::optional<std::uint32_t> binding) {
    if (ref.role == RefRole::ModuleRef) return pend(ref, from, {}, Confidence::Scoped);
    if (is_typed(ref) && !ref.qualifier) return pend(ref, from, {}, Confidence::Scoped, false, true);
    if (ref.qualifier) {
      const auto segments = normalize_from_path(*ref.qualifier);
      // A type written from the root (::T, crate::T) names no namespace but is still qualified.
      const bool rooted_type = is_typed(ref) && (*ref.qualifier == "::" || *ref.qualifier == "crate");
      if (segments.empty() && !rooted_type) return;
      return pend(ref, from, keep_path(segments), Confidence::Exact, true, is_typed(ref));
    }
    if (!ref.scope) return;
    if (binding) return resolve_bound(ref, from, *binding);
    if (ref.role == RefRole::TypeRef) return pend(ref, from, {}, Confidence::Scoped);
    if (namespaces_.empty()) return;
    pend(ref, from, namespaces_, Confidence::Scoped);
  }

  void resolve_bound(const Reference& ref, const graph::SymbolId& from, std::uint32_t binding_idx) {
    const Binding& binding = facts_.bindings[binding_idx];
    switch (binding.kind) {
      case BindingKind::Local:
      case BindingKind::Param: {
        if (binding.intro == ref.occ.byte) return;  // the declaration itself
        auto& id = out_.local_ids[binding_idx];
        if (!id) id = binding_id(facts_.file, binding);
        out_.edges.push_back(draft_edge(from, *id, ref, Confidence::Exact, Provenance::ScopeGraph, 0));
        return;
      }
      case BindingKind::Import: {
        if (binding.target.kind != BindingTarget::Kind::Import) return;
        const auto segments = normalize_from_path(binding.target.import_path);
        if (segments.empty()) return;
        return pend(ref, from, keep_path(segments), Confidence::Exact);
      }
      case BindingKind::Definition: {
        if (binding.target.kind != BindingTarget::Kind::Def) return;
        if (is_own_name(binding_idx, from)) return;  // a symbol's use of its own name
        out_.edges.push_back(draft_edge(from, binding.target.def, ref, Confidence::Scoped, Provenance::ScopeGraph, 0));
        return;
      }
    }
  }

  // Whether a Definition binding names `from`. Equal identifiers made apart compare in time of
  // their length, and a symbol can use its own long name many times: the last answer per binding
  // is kept.
  bool is_own_name(std::uint32_t binding_idx, const graph::SymbolId& from) {
    auto& [checked_from, equal] = self_checked_[binding_idx];
    if (checked_from != &from) {
      checked_from = &from;
      equal = facts_.bindings[binding_idx].target.def == from;
    }
    return equal;
  }

  // Files a path with the subgraph; the span stays valid as long as the subgraph lives.
  std::span<const std::string_view> keep_path(std::vector<std::string_view> path) {
    if (path.empty()) return {};
    return out_.paths.emplace_back(std::move(path));
  }

  void pend(const Reference& ref, const graph::SymbolId& from, std::span<const std::string_view> expected,
            Confidence confidence, bool qualified = false, bool typed = false) {
    out_.pending.push_back(PendingRef{ref.name, expected, &ref.occ, &from, qualified, typed, ref.cross_artifact,
                                      confidence, ref.role});
  }

  const FileFacts& facts_;
  FileSubgraph& out_;
  std::span<const std::string_view> namespaces_;  // shared by every unbound reference
  std::vector<std::pair<const graph::SymbolId*, bool>> self_checked_;  // per binding, see is_own_name
};

}  // namespace

FileSubgraph build_subgraph(const FileFacts& facts) {
  FileSubgraph out{facts.file, facts.symbols, {}, {}, collect_reexports(facts.references, facts.symbols), {}, {}};
  if (!facts.symbols.empty()) SubgraphBuilder(facts, out).run();
  return out;
}

std::vector<ReExport> collect_reexports(std::span<const Reference> references, std::span<const Symbol> symbols) {
  std::vector<std::uint32_t> reexporting;  // reference positions
  std::vector<std::uint64_t> bytes;
  for (std::uint32_t ref_idx = 0; ref_idx < references.size(); ++ref_idx) {
    const Reference& ref = references[ref_idx];
    if (ref.role != RefRole::Import || !ref.is_reexport || !ref.from_path) continue;
    reexporting.push_back(ref_idx);
    bytes.push_back(ref.occ.byte);
  }
  if (reexporting.empty()) return {};

  std::vector<std::uint32_t> modules;  // symbol positions of the file's modules, in order
  std::vector<graph::ByteSpan> spans;
  for (std::uint32_t symbol_idx = 0; symbol_idx < symbols.size(); ++symbol_idx)
    if (symbols[symbol_idx].kind == SymbolKind::Module) {
      modules.push_back(symbol_idx);
      spans.push_back(symbols[symbol_idx].span);
    }
  const auto enclosing = innermost_symbols(spans, bytes);

  std::vector<ReExport> reexports;
  std::vector<std::string_view> module;
  for (std::size_t i = 0; i < reexporting.size(); ++i) {
    if (!enclosing[i]) continue;
    const Reference& ref = references[reexporting[i]];
    const std::string_view from_path = *ref.from_path;
    namespace_path(symbols[modules[*enclosing[i]]].id, module);
    // The crate root's module is named lib or main; its re-exports sit at the empty path.
    if (module.size() == 1 && (module[0] == "lib" || module[0] == "main")) module.clear();

    std::vector<std::string> target;
    if (from_path == "crate" || from_path.starts_with("crate::")) {
      target = copy_segments(normalize_from_path(from_path));
    } else {
      // Each leading `super` climbs one module out of the re-exporting one.
      std::size_t ups = 0;
      for (std::string_view rest = from_path;;) {
        const std::size_t sep = rest.find("::");
        if (rest.substr(0, sep) != "super") break;
        ++ups;
        if (sep == std::string_view::npos) break;
        rest.remove_prefix(sep + 2);
      }
      const std::size_t kept = module.size() - std::min(ups, module.size());
      target.assign(module.begin(), module.begin() + static_cast<std::ptrdiff_t>(kept));
      for (std::string_view segment : normalize_from_path(from_path)) target.emplace_back(segment);
    }
    target.push_back(ref.imported_name ? *ref.imported_name : ref.name);
    reexports.push_back(ReExport{copy_segments(module), ref.name, std::move(target)});
  }
  return reexports;
}

}  // namespace vornik::resolve::incremental
