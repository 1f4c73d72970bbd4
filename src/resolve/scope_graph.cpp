// The tier "scope": per-file subgraphs first, then the stitching of their pending references.
#include "resolve/scope_graph.hpp"

#include "resolve/incremental/stitch.hpp"
#include "resolve/incremental/subgraph.hpp"
#include "resolve/release.hpp"
#include "resolve/support.hpp"

namespace vornik::resolve {

namespace {

// Edges resolved inside files come first, then the stitched ones, each in file and reference order.
std::vector<graph::Edge> edges_of(const std::vector<incremental::FileSubgraph>& subgraphs) {
  std::vector<EdgeDraft> drafts;
  std::size_t local_count = 0;  // at most every pending reference adds one
  for (const auto& subgraph : subgraphs) local_count += subgraph.edges.size() + subgraph.pending.size();
  drafts.reserve(local_count);
  for (std::uint32_t file_pos = 0; file_pos < subgraphs.size(); ++file_pos)
    for (EdgeDraft draft : subgraphs[file_pos].edges) {
      draft.file = file_pos;
      drafts.push_back(draft);
    }
  const incremental::GlobalIndex index(subgraphs);
  incremental::TargetMemo memo(index);
  std::vector<std::uint32_t> keys;
  for (std::uint32_t file_pos = 0; file_pos < subgraphs.size(); ++file_pos) {
    const auto& pending = subgraphs[file_pos].pending;
    keys.resize(pending.size());
    index.keys_of(pending, keys);
    for (std::size_t pending_idx = 0; pending_idx < pending.size(); ++pending_idx)
      if (auto edge = incremental::resolve_pending(pending[pending_idx], keys[pending_idx], memo)) {
        edge->file = file_pos;
        drafts.push_back(*edge);
      }
  }
  // One identifier can sit in several places (a file's symbols, a binding's target, the index).
  return make_edges(drafts, IdAddresses::Shared, index.instance_ids());
}

}  // namespace

Result<graph::Vornik> ScopeGraphResolver::resolve(std::span<const graph::FileFacts> files) const {
  const std::vector<const graph::FileFacts*> kept = dedup_files_last_wins(files);
  std::vector<graph::Symbol> symbols;
  std::vector<graph::Edge> edges;
  std::size_t reference_count = 0;
  {
    // Working lists, gone before their memory is released.
    std::vector<incremental::FileSubgraph> subgraphs;
    subgraphs.reserve(kept.size());
    std::size_t symbol_count = 0;
    for (const graph::FileFacts* facts : kept) {
      symbol_count += facts->symbols.size();
      reference_count += facts->references.size();
    }
    symbols.reserve(symbol_count);
    incremental::SubgraphScratch scratch;
    auto checked = check_and_use(files, kept, [&](std::size_t, const graph::FileFacts& facts) {
      subgraphs.push_back(incremental::build_subgraph(facts, scratch));
      symbols.insert(symbols.end(), facts.symbols.begin(), facts.symbols.end());
    });
    if (!checked) return std::unexpected(std::move(checked.error()));
    retain_first_symbol_by_id(symbols);
    edges = edges_of(subgraphs);
  }
  release_freed_memory(reference_count);
  return graph::Vornik{std::move(symbols), std::move(edges)};
}

}  // namespace vornik::resolve
