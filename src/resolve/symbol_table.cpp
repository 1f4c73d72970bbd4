// The tier "name": every reference is looked up by its bare name in maps over the merged symbol
// list; an edge goes to each candidate unless there are too many.
#include "resolve/symbol_table.hpp"

#include <optional>
#include <unordered_map>

#include "resolve/name_groups.hpp"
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

struct KeyInFile {
  std::string_view key;
  std::string_view file;
  friend bool operator==(const KeyInFile&, const KeyInFile&) = default;
};
struct KeyInFileHash {
  std::size_t operator()(const KeyInFile& k) const noexcept {
    const std::size_t h = std::hash<std::string_view>{}(k.key);
    return h ^ (std::hash<std::string_view>{}(k.file) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};

// The symbols of `any_indices` under one key that lie in one file: how many, and the first.
struct FileHits {
  std::uint32_t count = 0;
  std::uint32_t first = 0;
};

// Which of the maps a candidate list comes from; decides whether `from` is in it.
enum class MapKind : std::uint8_t { Definitions, Modules, Any, AnyTypes };

class SymbolTable {
 public:
  explicit SymbolTable(const std::vector<Symbol>& symbols) : symbols_(symbols), key_of_(symbols.size()) {
    id_of_ = [this](std::uint32_t pos) -> const graph::SymbolId& { return symbols_[pos].id; };
    for (std::uint32_t pos = 0; pos < symbols.size(); ++pos) {
      const Symbol& symbol = symbols[pos];
      by_file_[symbol.file].push_back(pos);
      std::optional<std::string_view> key;
      if (symbol.kind == SymbolKind::Module) {
        key = symbol.name;
        modules_.add(*key, pos);
      } else if ((key = definition_key(symbol.id))) {
        definitions_.add(*key, pos);
        if (is_type_like(symbol.kind)) any_types_.add(*key, pos);
      }
      if (!key) continue;
      key_of_[pos] = key;
      any_.add(*key, pos);
      FileHits& hits = any_in_file_[KeyInFile{*key, symbol.file}];
      if (hits.count++ == 0) hits.first = pos;
    }
  }

  void resolve_file(const FileFacts& facts, std::vector<Edge>& edges) const {
    static const std::vector<std::uint32_t> kNoSymbols;
    auto file_it = by_file_.find(facts.file);
    const auto& in_file = file_it == by_file_.end() ? kNoSymbols : file_it->second;

    std::vector<graph::ByteSpan> spans;
    spans.reserve(in_file.size());
    for (std::uint32_t pos : in_file) spans.push_back(symbols_[pos].span);
    std::vector<std::uint64_t> bytes;
    bytes.reserve(facts.references.size());
    for (const Reference& ref : facts.references) bytes.push_back(ref.occ.byte);
    const auto enclosing = innermost_symbols(spans, bytes);

    for (std::size_t ref_idx = 0; ref_idx < facts.references.size(); ++ref_idx) {
      const Reference& ref = facts.references[ref_idx];
      std::optional<std::uint32_t> from = implemented_type(ref, facts.file);
      if (!from && enclosing[ref_idx]) from = in_file[*enclosing[ref_idx]];
      if (!from) continue;
      resolve_reference(ref, *from, edges);
    }
  }

 private:
  // An implementation names its type in the qualifier: that type is the source of the edge
  // when the file (or, failing that, the whole input) has exactly one symbol of that name.
  std::optional<std::uint32_t> implemented_type(const Reference& ref, std::string_view file) const {
    if (ref.role != RefRole::IsImplementation || !ref.qualifier) return std::nullopt;
    const NameGroup* named = any_.find(*ref.qualifier);
    if (named == nullptr) return std::nullopt;
    auto hits_it = any_in_file_.find(KeyInFile{*ref.qualifier, file});
    const FileHits hits = hits_it == any_in_file_.end() ? FileHits{} : hits_it->second;
    if (hits.count == 1) return hits.first;
    if (hits.count == 0 && named->entries().size() == 1) return named->entries().front();
    return std::nullopt;
  }

  bool is_in_map(std::uint32_t pos, std::string_view key, MapKind map) const {
    if (key_of_[pos] != key) return false;
    const SymbolKind kind = symbols_[pos].kind;
    switch (map) {
      case MapKind::Definitions: return kind != SymbolKind::Module;
      case MapKind::Modules: return kind == SymbolKind::Module;
      case MapKind::Any: return true;
      case MapKind::AnyTypes: return is_type_like(kind);
    }
    return false;
  }

  void resolve_reference(const Reference& ref, std::uint32_t from, std::vector<Edge>& edges) const {
    MapKind map = MapKind::Definitions;
    if (ref.role == RefRole::ModuleRef)
      map = MapKind::Modules;
    else if (ref.role == RefRole::TypeRef)
      map = ref.type_ref_ctx ? MapKind::AnyTypes : MapKind::Any;
    // A typed reference counts only type-like candidates: their own list holds exactly those.
    const NameGroups& groups = map == MapKind::Modules       ? modules_
                               : map == MapKind::Any         ? any_
                               : map == MapKind::AnyTypes    ? any_types_
                                                             : definitions_;
    const NameGroup* group = groups.find(ref.name);
    if (group == nullptr) return;
    const auto& candidates = group->entries();
    const std::size_t count = candidates.size() - (is_in_map(from, ref.name, map) ? 1 : 0);
    if (count == 0) return;

    std::vector<std::string_view> expected;
    if (ref.role == RefRole::Import && ref.from_path) expected = normalize_from_path(*ref.from_path);
    const std::span<const std::string_view> namespaces(expected);
    const graph::SymbolId& from_id = symbols_[from].id;

    if (count > kMaxCandidates) {
      // Too many to link them all: only an import whose path singles out one candidate gets an
      // edge, and it stays Scoped and SymbolTable even for a cross-artifact reference.
      if (namespaces.empty()) return;
      FirstTwo matches;
      for (std::uint32_t pos : group->candidates(PathKind::Namespaces, namespaces, id_of_)) {
        if (pos == from || !namespaces_end_with(symbols_[pos].id, namespaces)) continue;
        matches.add(pos);
        if (matches.is_full()) return;
      }
      if (matches.count == 1)
        edges.push_back(Edge{from_id, symbols_[matches.first].id, ref.role, Confidence::Scoped,
                             Provenance::SymbolTable, ref.occ});
      return;
    }

    FirstTwo matches;
    if (!namespaces.empty())
      for (std::uint32_t pos : candidates)
        if (pos != from && namespaces_end_with(symbols_[pos].id, namespaces)) matches.add(pos);
    for (std::uint32_t pos : candidates) {
      if (pos == from) continue;
      Confidence confidence = Confidence::NameOnly;
      if (matches.count == 1)
        confidence = pos == matches.first ? Confidence::Scoped : Confidence::NameOnly;
      else if (matches.count == 0 && count == 1)
        confidence = Confidence::Scoped;
      edges.push_back(make_edge(from_id, symbols_[pos].id, ref, confidence, Provenance::SymbolTable));
    }
  }

  const std::vector<Symbol>& symbols_;
  std::vector<std::optional<std::string_view>> key_of_;  // the key under which `any_indices` files it
  NameGroup::IdOf id_of_;
  NameGroups definitions_;  // definition_indices
  NameGroups modules_;      // module_indices
  NameGroups any_;          // any_indices
  NameGroups any_types_;    // the type-like entries of any_indices
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> by_file_;  // file_indices
  std::unordered_map<KeyInFile, FileHits, KeyInFileHash> any_in_file_;
};

}  // namespace

Result<graph::Vornik> SymbolTableResolver::resolve(std::span<const FileFacts> files) const {
  auto prologue = run_prologue(files);
  if (!prologue) return std::unexpected(std::move(prologue.error()));

  std::vector<Edge> edges;
  {
    const SymbolTable table(prologue->symbols);
    for (const FileFacts* facts : prologue->kept) table.resolve_file(*facts, edges);
  }
  drop_repeated_edge_keys(edges);
  return graph::Vornik{std::move(prologue->symbols), std::move(edges)};
}

}  // namespace vornik::resolve
