// What both resolvers share: the checked pass over the input (validation, last facts per path, first symbol per
// identifier), definition keys, namespace tests, import-path normalisation and edge making.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "graph/types.hpp"
#include "graph/validate.hpp"

namespace vornik::resolve {

using graph::SymbolId;

/// A reference with more candidates than this gets at most one edge in the tier "name".
inline constexpr std::size_t kMaxCandidates = 64;

/// Validates every file in input order (dropped ones too) and hands each kept file to
/// `use(kept_pos, facts)` right after its check, while its facts are still in cache: one pass over
/// the input instead of a checking pass and a working pass. The first failing file's
/// MalformedFacts is the error; no file after it is handed on, and what was made from the files
/// before it is for the caller to drop.
template <class Use>
[[nodiscard]] Result<void> check_and_use(std::span<const graph::FileFacts> files,
                                         std::span<const graph::FileFacts* const> kept, Use use) {
  std::size_t kept_pos = 0;
  for (const graph::FileFacts& facts : files) {
    if (auto checked = graph::validate_structure(facts); !checked) return std::unexpected(std::move(checked.error()));
    if (kept_pos < kept.size() && kept[kept_pos] == &facts) use(kept_pos++, facts);
  }
  return {};
}

/// The symbols of the kept files in order, the first of each identifier only.
[[nodiscard]] std::vector<graph::Symbol> merge_symbols(std::span<const graph::FileFacts* const> kept);

/// The facts that are the last given for their path, in input order.
[[nodiscard]] std::vector<const graph::FileFacts*> dedup_files_last_wins(std::span<const graph::FileFacts> files);

/// Keeps the first symbol of each identifier, in order.
void retain_first_symbol_by_id(std::vector<graph::Symbol>& symbols);

/// The namespace segments of an import path or qualifier: split at '.', '/' and ':', without empty
/// segments and without ".", "..", "self", "crate" and "super". Views into `text`.
[[nodiscard]] std::vector<std::string_view> normalize_from_path(std::string_view text);
/// As normalize_from_path, appending the segments to `out`.
void append_from_path(std::string_view text, std::vector<std::string_view>& out);

/// A local identifier's id text; for a global one the name of its last step; none without steps.
[[nodiscard]] std::optional<std::string_view> definition_key(const SymbolId& id);

/// Struct, Enum, Trait, Interface, Class, TypeAlias, Table and View.
[[nodiscard]] constexpr bool is_type_like(graph::SymbolKind kind) noexcept {
  const auto value = static_cast<unsigned>(kind);
  return value <= 15 && ((0xC3CCu >> value) & 1u) != 0;
}

/// The names of the Namespace steps of a global identifier, in order (nothing for a local one).
void namespace_path(const SymbolId& id, std::vector<std::string_view>& out);
/// The names of every step but the last, of every variant (nothing for a local one).
void enclosing_path(const SymbolId& id, std::vector<std::string_view>& out);

namespace detail {
template <class Str>
bool ends_with(std::span<const std::string_view> path, std::span<const Str> tail) {
  if (path.size() < tail.size()) return false;
  const std::size_t offset = path.size() - tail.size();
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (path[offset + i] != std::string_view(tail[i])) return false;
  return true;
}
}  // namespace detail

/// True when `namespaces` is not empty and the identifier's Namespace names end with it.
template <class Str>
[[nodiscard]] bool namespaces_end_with(const SymbolId& id, std::span<const Str> namespaces) {
  const auto* global = id.as_global();
  if (namespaces.empty() || global == nullptr || global->descriptors.empty()) return false;
  // Walk the steps from the end, skipping every one that is not a Namespace.
  std::size_t remaining = namespaces.size();
  for (auto it = global->descriptors.rbegin(); it != global->descriptors.rend() && remaining > 0; ++it) {
    if (it->kind != symbol::Descriptor::Kind::Namespace) continue;
    if (it->name != std::string_view(namespaces[remaining - 1])) return false;
    --remaining;
  }
  return remaining == 0;
}

/// True when `path` is not empty and the names of every step but the last end with it.
template <class Str>
[[nodiscard]] bool enclosing_path_ends_with(const SymbolId& id, std::span<const Str> path) {
  const auto* global = id.as_global();
  if (path.empty() || global == nullptr || global->descriptors.empty()) return false;
  const auto& steps = global->descriptors;
  if (steps.size() - 1 < path.size()) return false;
  const std::size_t offset = steps.size() - 1 - path.size();
  for (std::size_t i = 0; i < path.size(); ++i)
    if (steps[offset + i].name != std::string_view(path[i])) return false;
  return true;
}

/// For each byte, the candidate with the narrowest span containing it (start <= byte < end), the
/// earlier candidate on equal widths; none when no span contains it. One sorted sweep for all bytes.
[[nodiscard]] std::vector<std::optional<std::uint32_t>> innermost_symbols(std::span<const graph::ByteSpan> candidates,
                                                                          std::span<const std::uint64_t> bytes);

/// The buffers innermost_symbols sweeps with, kept by a caller that runs it file after file.
struct InnermostScratch {
  std::vector<std::uint32_t> by_start;
  std::vector<std::uint32_t> by_byte;
  std::vector<std::uint32_t> open;
};
/// As innermost_symbols, into `found` and with the caller's buffers.
void innermost_symbols(std::span<const graph::ByteSpan> candidates, std::span<const std::uint64_t> bytes,
                       std::vector<std::optional<std::uint32_t>>& found, InnermostScratch& scratch);

/// The edge made for a reference: `from`, `to`, role and occurrence; a cross-artifact reference's
/// edge is NameOnly with provenance CrossArtifact whatever the tier chose.
[[nodiscard]] graph::Edge make_edge(const SymbolId& from, const SymbolId& to, const graph::Reference& ref,
                                    graph::Confidence confidence, graph::Provenance provenance);

/// Keeps the first of edges with equal keys, in order: the query index refuses repeated keys.
void drop_repeated_edge_keys(std::vector<graph::Edge>& edges);

/// An edge as a resolver drafts it: the identifiers and the occurrence are borrowed, so a draft
/// is a few words and allocates nothing; the edges are made once the repeated keys are gone.
struct EdgeDraft {
  const SymbolId* from = nullptr;
  const SymbolId* to = nullptr;
  const graph::Occurrence* occ = nullptr;
  std::uint64_t key_hash = 0;  // draft_key_hash: finding repeated keys reads the drafts only
  graph::RefRole role = graph::RefRole::Call;
  graph::Confidence confidence = graph::Confidence::Heuristic;
  graph::Provenance provenance = graph::Provenance::SymbolTable;
  std::uint32_t file = 0;  // position of the reference's file among the kept files
};

/// Whether two drafted identifiers at different addresses can be equal.
enum class IdAddresses : std::uint8_t { Unique, Shared };

/// The hash of a draft's key (its file's text left out): the identifiers by address
/// (IdAddresses::Unique) or by value, the occurrence's byte, the role and the provenance. Taken
/// where the draft is made, while the records it reads are at hand.
[[nodiscard]] std::uint64_t draft_key_hash(const EdgeDraft& draft, IdAddresses addresses) noexcept;

/// The draft of make_edge's edge (same cross-artifact rule), in the kept file at `file`, its key
/// hashed for `addresses`.
[[nodiscard]] EdgeDraft draft_edge(const SymbolId& from, const SymbolId& to, const graph::Reference& ref,
                                   graph::Confidence confidence, graph::Provenance provenance, std::uint32_t file,
                                   IdAddresses addresses);

/// The edges of the drafts whose key comes first, in order (what drop_repeated_edge_keys keeps).
/// The drafts' keys are hashed for `addresses`; with IdAddresses::Unique an identifier has one
/// address, so keys compare addresses only. Drafts
/// of different files never share a key: a kept file has its own path, and its references'
/// occurrences name it.
/// A drafted identifier that is one of `pool` has its count raised once for all the edges that
/// name it, so making them touches no shared block of a pool identifier.
[[nodiscard]] std::vector<graph::Edge> make_edges(std::span<const EdgeDraft> drafts, IdAddresses addresses,
                                                  std::span<const SymbolId> pool = {});

}  // namespace vornik::resolve
