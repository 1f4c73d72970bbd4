// The tier "name": every reference is looked up by its bare name in maps over the merged symbol
// list; an edge goes to each candidate unless there are too many.
#include "resolve/symbol_table.hpp"

#include <optional>
#include <unordered_map>

#include "resolve/buckets.hpp"
#include "resolve/interner.hpp"
#include "resolve/name_groups.hpp"
#include "resolve/release.hpp"
#include "resolve/support.hpp"

namespace vornik::resolve {

using graph::Confidence;
using graph::Edge;
using graph::FileFacts;
using graph::Provenance;
using graph::Reference;
using graph::RefRole;
using graph::Symbol;
using graph::SymbolKind;

namespace {

// The symbols of `any_indices` under one key that lie in one file: how many, and the first.
struct FileHits {
  std::uint32_t count = 0;
  std::uint32_t first = 0;
};

// Which of the maps a candidate list comes from; decides whether `from` is in it.
enum class MapKind : std::uint8_t { Definitions, Modules, Any, AnyTypes };

constexpr std::uint32_t kNoKey = Interner::kNone;

class SymbolTable {
 public:
  /// `ids` holds the identifiers of `symbols`, position by position, and outlives the drafts.
  SymbolTable(const std::vector<Symbol>& symbols, const std::vector<graph::SymbolId>& ids)
      : symbols_(symbols),
        ids_(ids),
        key_of_(symbols.size(), kNoKey),
        file_of_(symbols.size()),
        kind_of_(symbols.size()) {
    // One pass over the symbol records; the keys are then interned from a compact list.
    std::vector<std::optional<std::string_view>> key_text(symbols.size());
    for (std::uint32_t pos = 0; pos < symbols.size(); ++pos) {
      const Symbol& symbol = symbols[pos];
      file_of_[pos] = files_.intern(symbol.file);
      kind_of_[pos] = symbol.kind;
      key_text[pos] = symbol.kind == SymbolKind::Module ? std::optional<std::string_view>(symbol.name)
                                                        : definition_key(symbol.id);
    }
    keys_.intern_all([&](std::size_t pos) { return key_text[pos]; }, key_of_);
    const std::size_t key_count = keys_.size();
    const std::size_t count = symbols.size();
    auto id_of = [this](std::uint32_t pos) -> const graph::SymbolId& { return ids_[pos]; };
    auto keyed_if = [&](auto accepts) {
      return [&, accepts](std::size_t pos) {
        return key_of_[pos] != kNoKey && accepts(kind_of_[pos]) ? std::size_t{key_of_[pos]} : key_count;
      };
    };
    definitions_ = NameGroups(key_count, count, keyed_if([](SymbolKind k) { return k != SymbolKind::Module; }), id_of);
    modules_ = NameGroups(key_count, count, keyed_if([](SymbolKind k) { return k == SymbolKind::Module; }), id_of);
    any_ = NameGroups(key_count, count, keyed_if([](SymbolKind) { return true; }), id_of);
    any_types_ = NameGroups(key_count, count, keyed_if([](SymbolKind k) { return is_type_like(k); }), id_of);
    by_file_ = Buckets::build(files_.size(), count, [&](std::size_t pos) { return file_of_[pos]; });
  }

  void resolve_file(const FileFacts& facts, std::uint32_t file_pos, std::vector<EdgeDraft>& edges) const {
    const auto file = files_.find(facts.file);
    const auto in_file = file ? by_file_.of(*file) : std::span<const std::uint32_t>();

    std::vector<graph::ByteSpan>& spans = scratch_.spans;
    spans.clear();
    for (std::uint32_t pos : in_file) spans.push_back(symbols_[pos].span);
    std::vector<std::uint64_t>& bytes = scratch_.bytes;
    bytes.clear();
    for (const Reference& ref : facts.references) bytes.push_back(ref.occ.byte);
    const auto& enclosing = scratch_.enclosing;
    innermost_symbols(spans, bytes, scratch_.enclosing, scratch_.innermost);
    std::vector<std::uint32_t>& keys = scratch_.keys;
    keys.resize(facts.references.size());
    keys_.find_all([&](std::size_t ref_idx) -> std::string_view { return facts.references[ref_idx].name; }, keys);

    for (std::size_t ref_idx = 0; ref_idx < facts.references.size(); ++ref_idx) {
      const Reference& ref = facts.references[ref_idx];
      std::optional<std::uint32_t> from = implemented_type(ref, file);
      if (!from && enclosing[ref_idx]) from = in_file[*enclosing[ref_idx]];
      if (!from || keys[ref_idx] == Interner::kNone) continue;
      resolve_reference(ref, keys[ref_idx], *from, file_pos, edges);
    }
  }

 private:
  // An implementation names its type in the qualifier: that type is the source of the edge
  // when the file (or, failing that, the whole input) has exactly one symbol of that name.
  std::optional<std::uint32_t> implemented_type(const Reference& ref, std::optional<std::uint32_t> file) const {
    if (ref.role != RefRole::IsImplementation || !ref.qualifier) return std::nullopt;
    const auto key = keys_.find(*ref.qualifier);
    if (!key) return std::nullopt;
    const auto named = any_.entries(*key);
    const FileHits hits = file ? hits_in_file(*key, *file) : FileHits{};
    if (hits.count == 1) return hits.first;
    if (hits.count == 0 && named.size() == 1) return named.front();
    return std::nullopt;
  }

  FileHits hits_in_file(std::uint32_t key, std::uint32_t file) const {
    const auto named = any_.entries(key);
    constexpr std::size_t kScanLimit = 16;
    if (named.size() <= kScanLimit) {
      FileHits hits;
      for (std::uint32_t pos : named)
        if (file_of_[pos] == file && hits.count++ == 0) hits.first = pos;
      return hits;
    }
    // A common name: count its symbols per file once.
    auto [by_file, added] = hits_by_file_.try_emplace(key);
    if (added)
      for (std::uint32_t pos : named) {
        FileHits& hits = by_file->second[file_of_[pos]];
        if (hits.count++ == 0) hits.first = pos;
      }
    auto it = by_file->second.find(file);
    return it == by_file->second.end() ? FileHits{} : it->second;
  }

  bool is_in_map(std::uint32_t pos, std::uint32_t key, MapKind map) const {
    if (key_of_[pos] != key) return false;
    const SymbolKind kind = kind_of_[pos];
    switch (map) {
      case MapKind::Definitions: return kind != SymbolKind::Module;
      case MapKind::Modules: return kind == SymbolKind::Module;
      case MapKind::Any: return true;
      case MapKind::AnyTypes: return is_type_like(kind);
    }
    return false;
  }

  void resolve_reference(const Reference& ref, std::uint32_t key, std::uint32_t from, std::uint32_t file_pos,
                         std::vector<EdgeDraft>& edges) const {
    MapKind map = MapKind::Definitions;
    if (ref.role == RefRole::ModuleRef)
      map = MapKind::Modules;
    else if (ref.role == RefRole::TypeRef)
      map = ref.type_ref_ctx ? MapKind::AnyTypes : MapKind::Any;
    // A typed reference counts only type-like candidates: their own list holds exactly those.
    const NameGroups& groups = map == MapKind::Modules    ? modules_
                               : map == MapKind::Any      ? any_
                               : map == MapKind::AnyTypes ? any_types_
                                                          : definitions_;
    const auto candidates = groups.entries(key);
    const std::size_t count = candidates.size() - (is_in_map(from, key, map) ? 1 : 0);
    if (count == 0) return;

    std::vector<std::string_view>& expected = scratch_.expected;
    expected.clear();
    if (ref.role == RefRole::Import && ref.from_path) append_from_path(*ref.from_path, expected);
    const std::span<const std::string_view> namespaces(expected);
    const graph::SymbolId& from_id = ids_[from];

    if (count > kMaxCandidates) {
      // Too many to link them all: only an import whose path singles out one candidate gets an
      // edge, and it stays Scoped and SymbolTable even for a cross-artifact reference.
      if (namespaces.empty()) return;
      FirstTwo matches;
      for (std::uint32_t pos : groups.candidates(key, PathKind::Namespaces, namespaces)) {
        if (pos == from || !namespaces_end_with(ids_[pos], namespaces)) continue;
        matches.add(pos);
        if (matches.is_full()) return;
      }
      if (matches.count == 1) {
        EdgeDraft draft{&from_id, &ids_[matches.first], &ref.occ, 0, ref.role, Confidence::Scoped,
                        Provenance::SymbolTable, file_pos};
        draft.key_hash = draft_key_hash(draft, IdAddresses::Unique);
        edges.push_back(draft);
      }
      return;
    }

    FirstTwo matches;
    if (!namespaces.empty())
      for (std::uint32_t pos : candidates)
        if (pos != from && namespaces_end_with(ids_[pos], namespaces)) matches.add(pos);
    for (std::uint32_t pos : candidates) {
      if (pos == from) continue;
      Confidence confidence = Confidence::NameOnly;
      if (matches.count == 1)
        confidence = pos == matches.first ? Confidence::Scoped : Confidence::NameOnly;
      else if (matches.count == 0 && count == 1)
        confidence = Confidence::Scoped;
      edges.push_back(
          draft_edge(from_id, ids_[pos], ref, confidence, Provenance::SymbolTable, file_pos, IdAddresses::Unique));
    }
  }

  const std::vector<Symbol>& symbols_;
  const std::vector<graph::SymbolId>& ids_;  // the drafts point here
  Interner keys_;                     // definition keys and module names
  Interner files_;                    // symbol files
  std::vector<std::uint32_t> key_of_;   // per position: its key in `keys_`, or kNoKey
  std::vector<std::uint32_t> file_of_;  // per position: its file in `files_`
  // Per position: its kind. The groups are built in several passes over every symbol, and a byte
  // each stays in cache where the symbol records do not.
  std::vector<SymbolKind> kind_of_;
  NameGroups definitions_;  // definition_indices
  NameGroups modules_;      // module_indices
  NameGroups any_;          // any_indices
  NameGroups any_types_;    // the type-like entries of any_indices
  Buckets by_file_;         // file_indices
  mutable std::unordered_map<std::uint32_t, std::unordered_map<std::uint32_t, FileHits>> hits_by_file_;
  // What one file needs only while it is resolved, kept for the next file.
  struct Scratch {
    std::vector<graph::ByteSpan> spans;
    std::vector<std::uint64_t> bytes;
    std::vector<std::optional<std::uint32_t>> enclosing;
    InnermostScratch innermost;
    std::vector<std::uint32_t> keys;
    std::vector<std::string_view> expected;
  };
  mutable Scratch scratch_;
};

}  // namespace

Result<graph::Vornik> SymbolTableResolver::resolve(std::span<const FileFacts> files) const {
  const std::vector<const FileFacts*> kept = dedup_files_last_wins(files);
  // The table reads only identifiers, kinds, names and spans, which no structural fault makes
  // unsafe to read: it is built before the files are checked, and each file is resolved right
  // after its check.
  std::vector<Symbol> symbols = merge_symbols(kept);
  std::vector<EdgeDraft> drafts;
  std::size_t reference_count = 0;  // most references give about one edge
  for (const FileFacts* facts : kept) reference_count += facts->references.size();
  drafts.reserve(reference_count);
  // Copies of the identifiers side by side: making the edges reads 24 bytes a target instead of a
  // line of a scattered symbol record.
  std::vector<graph::SymbolId> ids;
  ids.reserve(symbols.size());
  for (const Symbol& symbol : symbols) ids.push_back(symbol.id);
  {
    // Gone before the edges are made, so their texts can take the memory it frees.
    const SymbolTable table(symbols, ids);
    auto checked = check_and_use(files, kept, [&](std::size_t kept_pos, const FileFacts& facts) {
      table.resolve_file(facts, static_cast<std::uint32_t>(kept_pos), drafts);
    });
    if (!checked) return std::unexpected(std::move(checked.error()));
  }
  // Every identifier sits once in `ids`: equal identifiers, equal addresses.
  std::vector<Edge> edges = make_edges(drafts, IdAddresses::Unique, ids);
  drafts = {};
  ids = {};
  release_freed_memory(reference_count);
  return graph::Vornik{std::move(symbols), std::move(edges)};
}

}  // namespace vornik::resolve
