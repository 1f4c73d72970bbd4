// One file of the tier "scope" resolved by itself: edges bound in its own scopes, the references
// left open for stitching, and the names it re-exports.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/types.hpp"
#include "resolve/support.hpp"

namespace vornik::resolve::incremental {

/// A reference that only the definitions of all files can settle. It borrows from the file's facts
/// and its subgraph: many references share one namespace path (e.g. the file's own), so none is copied.
struct PendingRef {
  std::string_view name;
  std::span<const std::string_view> expected_namespaces;  // the target's namespaces must end with these
  const graph::Occurrence* occ = nullptr;
  const graph::SymbolId* from = nullptr;
  bool qualified = false;  // carried an accepted qualifier
  bool typed = false;      // a TypeRef with a context: type-like targets only
  bool cross_artifact = false;
  graph::Confidence confidence = graph::Confidence::Scoped;
  graph::RefRole role = graph::RefRole::Call;
};

/// A name a module re-exports from elsewhere.
struct ReExport {
  std::vector<std::string> module;  // empty for the root module
  std::string name;
  std::vector<std::string> target;  // full path of what is re-exported
};

struct FileSubgraph {
  std::string file;
  std::span<const graph::Symbol> symbols;  // the file's own symbols, before any merging (borrowed)
  std::vector<EdgeDraft> edges;            // borrow from the facts and from `local_ids`; file 0
  std::vector<PendingRef> pending;
  std::vector<ReExport> reexports;
  // The namespace paths pending references point into (views into the facts); moving the
  // subgraph keeps every inner buffer where it is.
  std::vector<std::vector<std::string_view>> paths;
  // Per binding, the identifier of a local variable or parameter some edge goes to; sized once,
  // so the drafts' addresses hold.
  std::vector<std::optional<graph::SymbolId>> local_ids;
};

/// Resolves one file against its own scopes and bindings. The facts must have passed structure
/// validation and outlive the subgraph (its pending references borrow from them).
[[nodiscard]] FileSubgraph build_subgraph(const graph::FileFacts& facts);

/// The file's re-exports, in reference order.
[[nodiscard]] std::vector<ReExport> collect_reexports(std::span<const graph::Reference> references,
                                                      std::span<const graph::Symbol> symbols);

}  // namespace vornik::resolve::incremental
