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

constexpr std::uint32_t kNoSlot = ~std::uint32_t{0};
// A reference that no binding of the file answers. A plain index, not an optional: GCC 12 sees
// the copy of a disengaged optional<uint32_t> through the inlined calls as a read of its value.
constexpr std::uint32_t kUnbound = ~std::uint32_t{0};

class SubgraphBuilder {
 public:
  SubgraphBuilder(const FileFacts& facts, FileSubgraph& out, SubgraphScratch& scratch)
      : facts_(facts), out_(out), scratch_(scratch) {
    scratch_.self_checked.assign(facts.bindings.size(), {nullptr, false});
    scratch_.local_slot.assign(facts.bindings.size(), kNoSlot);
    scratch_.local_bindings.clear();
    scratch_.edge_local.clear();
    scratch_.edges.clear();
    scratch_.pending.clear();
    scratch_.pending_paths.clear();
  }

  void run() {
    const auto& refs = facts_.references;
    auto& spans = scratch_.spans;
    spans.clear();
    for (const Symbol& symbol : facts_.symbols) spans.push_back(symbol.span);
    auto& bytes = scratch_.bytes;
    bytes.clear();
    for (const Reference& ref : refs) bytes.push_back(ref.occ.byte);
    const auto& enclosing = scratch_.enclosing;
    innermost_symbols(spans, bytes, scratch_.enclosing, scratch_.innermost);

    auto& queries = scratch_.queries;
    queries.clear();
    auto& query_of = scratch_.query_of;
    query_of.assign(refs.size(), 0);
    for (std::uint32_t ref_idx = 0; ref_idx < refs.size(); ++ref_idx) {
      if (!enclosing[ref_idx] || !needs_binding(refs[ref_idx])) continue;
      query_of[ref_idx] = static_cast<std::uint32_t>(queries.size());
      queries.push_back({*refs[ref_idx].scope, refs[ref_idx].name, refs[ref_idx].occ.byte});
    }
    const auto& bound = scratch_.bound;
    lookup_bindings(facts_, queries, scratch_.bound, scratch_.bindings);

    namespaces_ = keep_file_namespaces();
    for (std::uint32_t ref_idx = 0; ref_idx < refs.size(); ++ref_idx) {
      if (!enclosing[ref_idx]) continue;  // outside every symbol: nothing to link it from
      const Reference& ref = refs[ref_idx];
      const graph::SymbolId& from = facts_.symbols[*enclosing[ref_idx]].id;
      const std::uint32_t binding = needs_binding(ref) ? bound[query_of[ref_idx]].value_or(kUnbound) : kUnbound;
      resolve_reference(ref, from, binding);
    }
    finish();
  }

 private:
  void resolve_reference(const Reference& ref, const graph::SymbolId& from, std::uint32_t binding) {
    if (ref.role == RefRole::ModuleRef) return pend(ref, from, {}, Confidence::Scoped);
    if (is_typed(ref) && !ref.qualifier) return pend(ref, from, {}, Confidence::Scoped, false, true);
    if (ref.qualifier) {
      const PathAt segments = keep_path(*ref.qualifier);
      // A type written from the root (::T, crate::T) names no namespace but is still qualified.
      const bool rooted_type = is_typed(ref) && (*ref.qualifier == "::" || *ref.qualifier == "crate");
      if (segments.size == 0 && !rooted_type) return;
      return pend(ref, from, segments, Confidence::Exact, true, is_typed(ref));
    }
    if (!ref.scope) return;
    if (binding != kUnbound) return resolve_bound(ref, from, binding);
    if (ref.role == RefRole::TypeRef) return pend(ref, from, {}, Confidence::Scoped);
    if (namespaces_.size == 0) return;
    pend(ref, from, namespaces_, Confidence::Scoped);
  }

  void resolve_bound(const Reference& ref, const graph::SymbolId& from, std::uint32_t binding_idx) {
    const Binding& binding = facts_.bindings[binding_idx];
    switch (binding.kind) {
      case BindingKind::Local:
      case BindingKind::Param: {
        if (binding.intro == ref.occ.byte) return;  // the declaration itself
        std::uint32_t& slot = scratch_.local_slot[binding_idx];
        if (slot == kNoSlot) {
          slot = static_cast<std::uint32_t>(scratch_.local_bindings.size());
          scratch_.local_bindings.push_back(binding_idx);
        }
        // The target is filled in by finish(), once the file's local identifiers are made.
        scratch_.edges.push_back(
            draft_edge(from, from, ref, Confidence::Exact, Provenance::ScopeGraph, 0, IdAddresses::Shared));
        scratch_.edge_local.push_back(slot);
        return;
      }
      case BindingKind::Import: {
        if (binding.target.kind != BindingTarget::Kind::Import) return;
        const PathAt segments = keep_path(binding.target.import_path);
        if (segments.size == 0) return;
        return pend(ref, from, segments, Confidence::Exact);
      }
      case BindingKind::Definition: {
        if (binding.target.kind != BindingTarget::Kind::Def) return;
        if (is_own_name(binding_idx, from)) return;  // a symbol's use of its own name
        scratch_.edges.push_back(draft_edge(from, binding.target.def, ref, Confidence::Scoped, Provenance::ScopeGraph,
                                            0, IdAddresses::Shared));
        scratch_.edge_local.push_back(kNoSlot);
        return;
      }
    }
  }

  // Whether a Definition binding names `from`. Equal identifiers made apart compare in time of
  // their length, and a symbol can use its own long name many times: the last answer per binding
  // is kept.
  bool is_own_name(std::uint32_t binding_idx, const graph::SymbolId& from) {
    auto& [checked_from, equal] = scratch_.self_checked[binding_idx];
    if (checked_from != &from) {
      checked_from = &from;
      equal = facts_.bindings[binding_idx].target.def == from;
    }
    return equal;
  }

  // Files the segments of an import path or qualifier with the subgraph.
  PathAt keep_path(std::string_view text) {
    const auto offset = static_cast<std::uint32_t>(out_.path_segments.size());
    append_from_path(text, out_.path_segments);
    return {offset, static_cast<std::uint32_t>(out_.path_segments.size() - offset)};
  }

  // The namespaces of the file's first symbol that has any: unbound names are looked for there.
  PathAt keep_file_namespaces() {
    auto& path = scratch_.file_path;
    for (const Symbol& symbol : facts_.symbols) {
      namespace_path(symbol.id, path);
      if (path.empty()) continue;
      const auto offset = static_cast<std::uint32_t>(out_.path_segments.size());
      out_.path_segments.insert(out_.path_segments.end(), path.begin(), path.end());
      return {offset, static_cast<std::uint32_t>(path.size())};
    }
    return {};
  }

  void pend(const Reference& ref, const graph::SymbolId& from, PathAt expected, Confidence confidence,
            bool qualified = false, bool typed = false) {
    scratch_.pending.push_back(PendingRef{ref.name, {}, &ref.occ, &from, qualified, typed, ref.cross_artifact,
                                          confidence, ref.role});
    scratch_.pending_paths.push_back(expected);
  }

  // The file's edges and pending references at their exact size; the paths are where they stay.
  void finish() {
    out_.local_ids.reserve(scratch_.local_bindings.size());
    for (std::uint32_t binding_idx : scratch_.local_bindings)
      out_.local_ids.push_back(binding_id(facts_.file, facts_.bindings[binding_idx]));
    out_.edges.assign(scratch_.edges.begin(), scratch_.edges.end());
    for (std::size_t idx = 0; idx < out_.edges.size(); ++idx)
      if (scratch_.edge_local[idx] != kNoSlot) {
        EdgeDraft& edge = out_.edges[idx];
        edge.to = &out_.local_ids[scratch_.edge_local[idx]];
        edge.key_hash = draft_key_hash(edge, IdAddresses::Shared);
      }
    out_.pending.assign(scratch_.pending.begin(), scratch_.pending.end());
    out_.path_segments.shrink_to_fit();
    const std::string_view* segments = out_.path_segments.data();
    for (std::size_t idx = 0; idx < out_.pending.size(); ++idx) {
      const PathAt path = scratch_.pending_paths[idx];
      if (path.size > 0) out_.pending[idx].expected_namespaces = {segments + path.offset, path.size};
    }
  }

  const FileFacts& facts_;
  FileSubgraph& out_;
  SubgraphScratch& scratch_;
  PathAt namespaces_;  // shared by every unbound reference
};

}  // namespace

FileSubgraph build_subgraph(const FileFacts& facts) {
  SubgraphScratch scratch;
  return build_subgraph(facts, scratch);
}

FileSubgraph build_subgraph(const FileFacts& facts, SubgraphScratch& scratch) {
  FileSubgraph out{facts.file, facts.symbols, {}, {}, collect_reexports(facts.references, facts.symbols), {}, {}};
  if (!facts.symbols.empty()) SubgraphBuilder(facts, out, scratch).run();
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
