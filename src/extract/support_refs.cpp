// References, bindings and scope assignment.
#include <algorithm>
#include <numeric>

#include "extract/support.hpp"

namespace vornik::extract {

using graph::Binding;
using graph::BindingKind;
using graph::Occurrence;
using graph::RefRole;
using graph::Reference;
using graph::Scope;
using graph::Symbol;
using graph::TypeRefContext;

namespace {

// A reference with its name, place and role, the rest defaulted, made at the end of `refs`:
// built in place, a record this large is not moved in after.
Reference& append_bare_reference(std::vector<Reference>& refs, std::string_view name, TSNode node,
                                 std::string_view path, RefRole role) {
  // The record is default-constructed directly in the vector, and only name, occurrence and role
  // are filled in; every other field keeps its default until the caller sets it on the returned
  // reference.
  Reference& ref = refs.emplace_back();
  ref.name.assign(name);
  const TSPoint point = ts_node_start_point(node);
  ref.occ.file = shared_path(path);
  ref.occ.line = point.row + 1;
  ref.occ.col = point.column;
  ref.occ.byte = ts_node_start_byte(node);
  ref.role = role;
  return ref;
}

}  // namespace

const graph::SharedText& shared_path(std::string_view path) { return graph::shared_last(path); }

// Builds the same four occurrence fields as append_bare_reference, as a value instead of inside a
// reference.
Occurrence node_occurrence(std::string_view path, TSNode node) {
  const TSPoint point = ts_node_start_point(node);
  return Occurrence{shared_path(path), point.row + 1, point.column, ts_node_start_byte(node)};
}

void push_ref(std::vector<Reference>& refs, std::string_view name, TSNode node, std::string_view path, RefRole role) {
  // An empty name makes no reference at all, and the node is not read.
  if (name.empty()) return;
  append_bare_reference(refs, name, node, path, role);
}

void push_type_ref(std::vector<Reference>& refs, std::string_view name, TSNode node, std::string_view path,
                   TypeRefContext ctx) {
  if (name.empty()) return;
  // The type context goes on the reference that was just appended, so it is the last element of
  // `refs`.
  append_bare_reference(refs, name, node, path, RefRole::TypeRef).type_ref_ctx = ctx;
}

void push_import_ref(std::vector<Reference>& refs, std::string_view name, TSNode node, std::string_view path,
                     std::string_view source_module, std::string_view from_path) {
  if (name.empty()) return;
  Reference& ref = append_bare_reference(refs, name, node, path, RefRole::Import);
  ref.source_module = std::string(source_module);
  // An empty `from_path` leaves the field unset. The import bindings below then target an empty
  // path through `value_or`.
  if (!from_path.empty()) ref.from_path = std::string(from_path);
}

// Makes one Definition binding per symbol, in symbol order. Each is put in scope 0 and introduced
// at the symbol's span start, with no scope lookup.
std::vector<Binding> definition_bindings(std::span<const Symbol> symbols) {
  std::vector<Binding> bindings;
  bindings.reserve(symbols.size());
  for (const Symbol& symbol : symbols) {
    bindings.push_back(Binding{0, symbol.name, symbol.span.start, BindingKind::Definition,
                               graph::BindingTarget::definition(symbol.id), std::nullopt});
  }
  return bindings;
}

namespace {

bool has_imports(std::span<const Reference> refs) {
  return std::any_of(refs.begin(), refs.end(), [](const Reference& ref) { return ref.role == RefRole::Import; });
}

}  // namespace

std::vector<Binding> import_bindings(std::span<const Reference> refs, std::span<const Scope> scopes) {
  // With no imports, no ScopeIndex is built at all.
  if (!has_imports(refs)) return {};
  return import_bindings(refs, ScopeIndex(scopes));
}

std::vector<Binding> import_bindings(std::span<const Reference> refs, const ScopeIndex& index) {
  std::vector<Binding> bindings;
  append_import_bindings(bindings, refs, index);
  return bindings;
}

void append_import_bindings(std::vector<Binding>& bindings, std::span<const Reference> refs, const ScopeIndex& index) {
  if (!has_imports(refs)) return;
  // The same `piece` is handed to every innermost lookup in this loop and kept from one reference
  // to the next. An import inside no scope is bound to scope 0.
  std::size_t piece = 0;
  for (const Reference& ref : refs) {
    if (ref.role != RefRole::Import) continue;
    bindings.push_back(Binding{index.innermost(ref.occ.byte, piece).value_or(0), ref.name, ref.occ.byte,
                               BindingKind::Import, graph::BindingTarget::import(ref.from_path.value_or(std::string())),
                               std::nullopt});
  }
}

void push_typed_binding(std::vector<Binding>& bindings, std::string name, std::uint64_t offset, BindingKind kind,
                        const ScopeIndex& scopes, std::optional<std::string> type_name) {
  if (name.empty()) return;
  // An unnamed binding is dropped. An offset inside no scope is bound to scope 0.
  bindings.push_back(Binding{scopes.innermost(offset).value_or(0), std::move(name), offset, kind,
                             graph::BindingTarget::local(), std::move(type_name)});
}

// A linear scan over half-open spans, where the smallest containing span wins. Because of `<=`, a
// later scope of equal size replaces an earlier one. For example, with scopes [0,100) and [10,20),
// offset 15 gives index 1 (size 10), and offset 20 gives index 0.
std::optional<std::uint64_t> innermost_scope(std::uint64_t offset, std::span<const Scope> scopes) {
  std::optional<std::uint64_t> best;
  std::uint64_t best_size = 0;
  for (std::size_t i = 0; i < scopes.size(); ++i) {
    const graph::ByteSpan& span = scopes[i].span;
    if (!(span.start <= offset && offset < span.end)) continue;
    const std::uint64_t size = span.end - span.start;
    if (!best || size <= best_size) {
      best = i;
      best_size = size;
    }
  }
  return best;
}

void attach_reference_scopes(std::vector<Reference>& refs, std::span<const Scope> scopes) {
  // With no references, no ScopeIndex is built.
  if (refs.empty()) return;
  attach_reference_scopes(refs, ScopeIndex(scopes));
}

void attach_reference_scopes(std::vector<Reference>& refs, const ScopeIndex& index) {
  std::size_t piece = 0;
  // Every reference's scope is overwritten, including with an empty value when no scope contains
  // its byte.
  for (Reference& ref : refs) ref.scope = index.innermost(ref.occ.byte, piece);
}

}  // namespace vornik::extract
