// Validation of per-file facts. The checks run in a fixed order and the first fault is the
// result, so facts with several faults always report the same one.
#include "graph/validate.hpp"

#include <functional>
#include <optional>
#include <vector>

#include "graph/id_set.hpp"

namespace vornik::graph {
namespace {

// Joins the pieces of a message; numbers and texts are inserted unchanged.
template <class... Parts>
std::string cat(const Parts&... parts) {
  // Integral parts such as indices and scope numbers go through std::to_string, so cat("scope ",
  // 3) gives "scope 3". Every other part is appended with +=, so it must be a string, string_view
  // or C string. A char is integral too and would print as its number.
  std::string out;
  const auto append = [&out](const auto& part) {
    if constexpr (std::is_integral_v<std::decay_t<decltype(part)>>) {
      out += std::to_string(part);
    } else {
      out += part;
    }
  };
  (append(parts), ...);
  return out;
}

// Every fault names facts.file, the facts' own path, even when the failed check compared against
// the context's file.
std::unexpected<VornikError> fault(const FileFacts& facts, std::string message) {
  return std::unexpected(VornikError::malformed_facts(facts.file, std::move(message)));
}

IdSet symbol_ids(const FileFacts& facts) {
  // Sized for the symbol count and filled in list order. Only the binding and export checks call
  // this, through is_owned.
  IdSet ids(facts.symbols.size());
  for (const Symbol& symbol : facts.symbols) ids.insert(&symbol.id);
  return ids;
}

// The first scope, in list order, whose parent chain runs into a cycle; parents must be in range.
// Each scope is resolved once: its verdict is shared by every scope whose chain passes through it.
std::optional<std::size_t> first_scope_in_cycle(const std::vector<Scope>& scopes) {
  // Each walk climbs parents from start and marks scopes OnPath. It stops at a settled scope and
  // takes that scope's verdict, or at a scope already on this walk (a cycle), or at a root. Every
  // scope on the path then takes the verdict, so each scope is walked once overall. The reported
  // scope may only lead into a cycle: with parents 0→1, 1→2, 2→1, the walk from 0 visits 0, 1 and
  // 2, meets 1 again and returns 0.
  enum class State : unsigned char { Unknown, OnPath, ReachesRoot, ReachesCycle };
  std::vector<State> state(scopes.size(), State::Unknown);
  std::vector<std::size_t> path;
  for (std::size_t start = 0; start < scopes.size(); ++start) {
    std::size_t at = start;
    State verdict = State::ReachesRoot;
    while (true) {
      if (state[at] == State::ReachesRoot || state[at] == State::ReachesCycle) {
        verdict = state[at];
        break;
      }
      // OnPath can only mean this walk, since every earlier walk replaced its path marks with a
      // verdict before it ended.
      if (state[at] == State::OnPath) {  // came back to a scope of this very walk
        verdict = State::ReachesCycle;
        break;
      }
      state[at] = State::OnPath;
      path.push_back(at);
      if (!scopes[at].parent) {
        verdict = State::ReachesRoot;
        break;
      }
      // No bounds check here: validate_structure rejects out-of-range parents before calling this.
      at = static_cast<std::size_t>(*scopes[at].parent);
    }
    for (std::size_t on_path : path) state[on_path] = verdict;
    path.clear();
    if (state[start] == State::ReachesCycle) return start;
  }
  return std::nullopt;
}

// Half-open: a span {4, 8} holds bytes 4 to 7, and an empty span holds none.
bool contains(const ByteSpan& span, std::uint64_t byte) { return span.start <= byte && byte < span.end; }

}  // namespace

std::optional<std::string> validate_span(std::uint64_t start, std::uint64_t end, std::uint64_t source_len,
                                         std::string_view label) {
  // Reversal is checked first, so start 10, end 5 with a 3-byte source reports the reversal. An
  // end equal to source_len is allowed.
  if (end < start) return cat(label, " has reversed span");
  if (end > source_len) return cat(label, " span is outside source");
  return std::nullopt;
}

std::optional<std::string> validate_identity(const SymbolId& id, const ValidationContext& context,
                                             std::string_view label) {
  // A local identifier must carry the context's file. Anything else is taken as global and must
  // carry the context's language tag.
  if (const symbol::LocalRepr* local = id.as_local()) {
    if (local->file != context.file) {
      return cat(label, " has local identity file `", local->file, "` instead of `", context.file, "`");
    }
    return std::nullopt;
  }
  const symbol::GlobalRepr* global = id.as_global();
  if (global->lang != context.lang.as_str()) {
    return cat(label, " has global identity language `", global->lang, "` instead of `", context.lang.as_str(), "`");
  }
  return std::nullopt;
}

namespace {

// validate_span and validate_identity with the label made only when there is a fault.
template <class Label>
std::optional<std::string> span_fault(const ByteSpan& span, std::uint64_t source_len, const Label& label) {
  // Same condition as validate_span, so the label lambda runs only when there is a fault; the two
  // must change together.
  if (span.start <= span.end && span.end <= source_len) return std::nullopt;
  return validate_span(span.start, span.end, source_len, label());
}

template <class Label>
std::optional<std::string> identity_fault(const SymbolId& id, const ValidationContext& context, const Label& label) {
  // Mirrors validate_identity's pass conditions, and on a fault it delegates so the message text
  // comes from one place.
  if (const symbol::LocalRepr* local = id.as_local()) {
    if (local->file == context.file) return std::nullopt;
  } else if (id.as_global()->lang == context.lang.as_str()) {
    return std::nullopt;
  }
  return validate_identity(id, context, label());
}

}  // namespace

Result<void> validate_structure(const FileFacts& facts) {
  {
    // Kept in its own block so the set is released before the scope checks.
    IdSet seen(facts.symbols.size());
    for (std::size_t i = 0; i < facts.symbols.size(); ++i) {
      const SymbolId& id = facts.symbols[i].id;
      if (!seen.insert(&id)) {
        return fault(facts, cat("symbol ", i, " duplicates structural identity `", id.to_scip_string(), "`"));
      }
    }
  }
  const std::uint64_t scope_count = facts.scopes.size();
  for (std::size_t i = 0; i < facts.scopes.size(); ++i) {
    const std::optional<std::uint64_t>& parent = facts.scopes[i].parent;
    if (parent && *parent >= scope_count) return fault(facts, cat("scope ", i, " has invalid parent ", *parent));
  }
  if (std::optional<std::size_t> cyclic = first_scope_in_cycle(facts.scopes)) {
    return fault(facts, cat("scope ", *cyclic, " has a parent cycle"));
  }
  for (const Reference& ref : facts.references) {
    if (ref.scope && *ref.scope >= scope_count) {
      return fault(facts, cat("reference ", ref.name, " has invalid scope ", *ref.scope));
    }
  }
  for (const Binding& binding : facts.bindings) {
    if (binding.scope >= scope_count) {
      return fault(facts, cat("binding ", binding.name, " has invalid scope ", binding.scope));
    }
  }
  return {};
}

Result<void> validate_file_facts_with_context(const FileFacts& facts, const ValidationContext& context) {
  // Structure comes first because the loops below index facts.scopes by parent, reference scope
  // and binding scope without bounds checks.
  if (Result<void> structure = validate_structure(facts); !structure) return structure;
  if (facts.file != context.file) {
    return fault(facts, cat("facts file `", facts.file, "` does not match expected file `", context.file, "`"));
  }
  const std::string_view tag = context.lang.as_str();
  if (facts.lang != tag) {
    return fault(facts, cat("facts language `", facts.lang, "` does not match expected language `", tag, "`"));
  }

  for (std::size_t i = 0; i < facts.symbols.size(); ++i) {
    const Symbol& symbol = facts.symbols[i];
    const auto label = [i] { return cat("symbol ", i); };  // made only for a fault
    // Checks for each symbol run in this order: file, span, line, identity. The first that fails
    // is reported.
    if (symbol.file != context.file) return fault(facts, cat(label(), " has foreign file `", symbol.file, "`"));
    if (auto span = span_fault(symbol.span, context.source_len, label)) {
      return fault(facts, std::move(*span));
    }
    // Lines count from 1, so 0 is rejected. Columns are not checked.
    if (symbol.line == 0) return fault(facts, cat(label(), " has zero line"));
    if (auto identity = identity_fault(symbol.id, context, label)) return fault(facts, std::move(*identity));
  }

  for (std::size_t i = 0; i < facts.references.size(); ++i) {
    const Reference& ref = facts.references[i];
    const auto label = [i] { return cat("reference ", i); };  // made only for a fault
    if (ref.occ.file != context.file) return fault(facts, cat(label(), " has foreign occurrence file `", ref.occ.file, "`"));
    if (ref.occ.line == 0) return fault(facts, cat(label(), " has zero line"));
    // A byte equal to source_len passes, since only bytes past the end are rejected.
    if (ref.occ.byte > context.source_len) return fault(facts, cat(label(), " occurrence byte is outside source"));
    const bool is_import = ref.role == RefRole::Import;
    // source_module, from_path, is_reexport and imported_name are accepted only with the Import
    // role. They are checked in that order, so a Call reference with both source_module and
    // from_path reports source_module.
    if (ref.source_module && !is_import) return fault(facts, cat(label(), " has source_module outside import role"));
    if (ref.from_path && !is_import) return fault(facts, cat(label(), " has from_path outside import role"));
    if (ref.is_reexport && !is_import) return fault(facts, cat(label(), " has is_reexport outside import role"));
    if (ref.imported_name && !is_import) return fault(facts, cat(label(), " has imported_name outside import role"));
    if (ref.qualifier) {
      // Every RefRole has a case, so a new role needs one here. A qualifier is allowed on Call,
      // IsImplementation, TypeRef and Read only.
      switch (ref.role) {
        case RefRole::Call:
        case RefRole::IsImplementation:
        case RefRole::TypeRef:
        case RefRole::Read:
          break;
        case RefRole::Import:
        case RefRole::ModuleRef:
        case RefRole::Write:
          return fault(facts, cat(label(), " has qualifier outside call, type-ref, implementation, or read role"));
      }
    }
    // The occurrence byte must lie in the half-open span of its scope, so a byte equal to the
    // scope's end fails.
    if (ref.scope && !contains(facts.scopes[*ref.scope].span, ref.occ.byte)) {
      return fault(facts, cat(label(), " is outside scope ", *ref.scope));
    }
    if (ref.type_ref_ctx && ref.role != RefRole::TypeRef) {
      return fault(facts, cat(label(), " has type_ref_ctx outside type-ref role"));
    }
  }

  for (std::size_t i = 0; i < facts.scopes.size(); ++i) {
    const Scope& scope = facts.scopes[i];
    const auto label = [i] { return cat("scope ", i); };  // made only for a fault
    if (auto span = span_fault(scope.span, context.source_len, label)) {
      return fault(facts, std::move(*span));
    }
    if (scope.parent) {
      const ByteSpan& outer = facts.scopes[*scope.parent].span;
      // The child's span must lie within the parent's, and shared ends are allowed: parent {0, 10}
      // accepts child {2, 10} and rejects {2, 11}.
      if (outer.start > scope.span.start || scope.span.end > outer.end) {
        return fault(facts, cat(label(), " is outside parent scope ", *scope.parent));
      }
    }
  }

  // Built at most once, on the first Def binding or export, and shared by both loops. Facts with
  // neither never build it.
  std::optional<IdSet> owned;  // built on the first identifier that needs it
  const auto is_owned = [&](const SymbolId& id) {
    if (!owned) owned = symbol_ids(facts);
    return owned->contains(id);
  };
  for (std::size_t i = 0; i < facts.bindings.size(); ++i) {
    const Binding& binding = facts.bindings[i];
    const auto label = [i] { return cat("binding ", i); };  // made only for a fault
    // The intro position must lie inside the half-open span of the binding's scope.
    if (!contains(facts.scopes[binding.scope].span, binding.intro)) {
      return fault(facts, cat(label(), " intro is outside scope ", binding.scope));
    }
    bool pairs = false;
    // Each kind pairs with one target kind: Local and Param with a Local target, Import with
    // Import, Definition with Def.
    switch (binding.kind) {
      case BindingKind::Local:
      case BindingKind::Param:
        pairs = binding.target.kind == BindingTarget::Kind::Local;
        break;
      case BindingKind::Import:
        pairs = binding.target.kind == BindingTarget::Kind::Import;
        break;
      case BindingKind::Definition:
        pairs = binding.target.kind == BindingTarget::Kind::Def;
        break;
    }
    if (!pairs) return fault(facts, cat(label(), " has target incompatible with its kind"));
    if (binding.target.kind == BindingTarget::Kind::Def) {
      // A Def target must pass the identity check and must also be one of this file's own symbols.
      if (auto identity = identity_fault(binding.target.def, context, label)) return fault(facts, std::move(*identity));
      if (!is_owned(binding.target.def)) return fault(facts, cat(label(), " targets a non-owned definition"));
    }
  }

  for (std::size_t i = 0; i < facts.ffi_exports.size(); ++i) {
    const FfiExport& ffi = facts.ffi_exports[i];
    const auto label = [i] { return cat("ffi export ", i); };  // made only for a fault
    // Exports get the same two checks as Def targets, after all bindings, so a bad binding is
    // reported before a bad export.
    if (auto identity = identity_fault(ffi.symbol, context, label)) return fault(facts, std::move(*identity));
    if (!is_owned(ffi.symbol)) return fault(facts, cat(label(), " targets a non-owned definition"));
  }
  return {};
}

}  // namespace vornik::graph
