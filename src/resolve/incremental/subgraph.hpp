// One file of the tier "scope" resolved by itself: edges bound in its own scopes, the references
// left open for stitching, and the names it re-exports.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/types.hpp"
#include "resolve/incremental/binding_lookup.hpp"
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
  // The namespace paths pending references point into (views into the facts), back to back;
  // moving the subgraph keeps the buffer where it is.
  std::vector<std::string_view> path_segments;
  // The identifiers of the local variables and parameters some edge goes to, one each; made
  // once the file is done, so the drafts' addresses hold.
  std::vector<graph::SymbolId> local_ids;
};

/// Where a pending reference's path lies in its subgraph's path_segments, while the file is built.
struct PathAt {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

/// The buffers build_subgraph works in, kept by a caller that builds file after file: what a file
/// needs only while it is built then costs no allocation of its own.
struct SubgraphScratch {
  std::vector<graph::ByteSpan> spans;
  std::vector<std::uint64_t> bytes;
  std::vector<std::optional<std::uint32_t>> enclosing;
  InnermostScratch innermost;
  std::vector<BindingQuery> queries;
  std::vector<std::uint32_t> query_of;
  std::vector<std::optional<std::uint32_t>> bound;
  BindingScratch bindings;
  std::vector<std::pair<const graph::SymbolId*, bool>> self_checked;  // per binding
  std::vector<std::string_view> file_path;
  std::vector<EdgeDraft> edges;
  std::vector<std::uint32_t> edge_local;     // per edge: its target's place in local_bindings, or none
  std::vector<std::uint32_t> local_slot;     // per binding: its place in local_bindings, or none
  std::vector<std::uint32_t> local_bindings;  // the bindings local edges go to, in order of first use
  std::vector<PendingRef> pending;
  std::vector<PathAt> pending_paths;  // per pending reference
};

/// Resolves one file against its own scopes and bindings. The facts must have passed structure
/// validation and outlive the subgraph (its pending references borrow from them).
[[nodiscard]] FileSubgraph build_subgraph(const graph::FileFacts& facts);
/// As above, with the caller's buffers.
[[nodiscard]] FileSubgraph build_subgraph(const graph::FileFacts& facts, SubgraphScratch& scratch);

/// The file's re-exports, in reference order.
[[nodiscard]] std::vector<ReExport> collect_reexports(std::span<const graph::Reference> references,
                                                      std::span<const graph::Symbol> symbols);

}  // namespace vornik::resolve::incremental
