// The tier "scope": per-file subgraphs first, then the stitching of their pending references.
#include "resolve/scope_graph.hpp"

#include "resolve/incremental/stitch.hpp"
#include "resolve/incremental/subgraph.hpp"
#include "resolve/support.hpp"

namespace vornik::resolve {

Result<graph::Vornik> ScopeGraphResolver::resolve(std::span<const graph::FileFacts> files) const {
  auto prologue = run_prologue(files);
  if (!prologue) return std::unexpected(std::move(prologue.error()));

  std::vector<incremental::FileSubgraph> subgraphs;
  subgraphs.reserve(prologue->kept.size());
  for (const graph::FileFacts* facts : prologue->kept) subgraphs.push_back(incremental::build_subgraph(*facts));

  // Edges resolved inside files come first, then the stitched ones, each in file and reference order.
  std::vector<graph::Edge> edges;
  for (auto& subgraph : subgraphs)
    edges.insert(edges.end(), std::make_move_iterator(subgraph.edges.begin()),
                 std::make_move_iterator(subgraph.edges.end()));
  {
    const incremental::GlobalIndex index(subgraphs);
    for (const auto& subgraph : subgraphs)
      for (const auto& pending : subgraph.pending)
        if (auto edge = incremental::resolve_pending(pending, index)) edges.push_back(std::move(*edge));
  }
  drop_repeated_edge_keys(edges);
  return graph::Vornik{std::move(prologue->symbols), std::move(edges)};
}

}  // namespace vornik::resolve
