// One file of the tier "scope" resolved by itself: edges bound in its own scopes, the references
// left open for stitching, and the names it re-exports.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "graph/types.hpp"

namespace vornik::resolve::incremental {

/// A reference that only the definitions of all files can settle.
struct PendingRef {
  std::string name;
  std::vector<std::string> expected_namespaces;  // the target's namespaces must end with these
  graph::Occurrence occ;
  graph::SymbolId from;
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
  std::vector<graph::Edge> edges;
  std::vector<PendingRef> pending;
  std::vector<ReExport> reexports;
};

/// Resolves one file against its own scopes and bindings. The facts must have passed structure
/// validation and outlive the subgraph.
[[nodiscard]] FileSubgraph build_subgraph(const graph::FileFacts& facts);

/// The file's re-exports, in reference order.
[[nodiscard]] std::vector<ReExport> collect_reexports(std::span<const graph::Reference> references,
                                                      std::span<const graph::Symbol> symbols);

}  // namespace vornik::resolve::incremental
