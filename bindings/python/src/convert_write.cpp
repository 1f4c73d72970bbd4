// The dictionary forms of symbols, edges and graphs: every field under its name, in declaration
// order; enumeration values as their variant names; identifiers as wire dicts.
#include <array>
#include <unordered_map>

#include "convert.hpp"
#include "result_budget.hpp"

namespace vornik::py {

namespace {

enum class Key : std::uint8_t {
  File, Lang, Symbols, Id, Name, Kind, Visibility, EntryPoints, Line, Span, Signature, Occ, Role, Col, Byte,
  Start, End, From, To, Confidence, Provenance, Edges, Version, Scip, HttpRoute,
};
constexpr std::array<const char*, 25> kKeyTexts = {
    "file", "lang", "symbols", "id", "name", "kind", "visibility", "entry_points", "line", "span", "signature",
    "occ", "role", "col", "byte", "start", "end", "from", "to", "confidence", "provenance", "edges", "version",
    "scip", "HttpRoute"};

// What a record takes as Python objects, besides its identifiers, its texts and its ints of 2^16
// or more (each counted as made): its dictionaries and the slot of its list. Measured over the
// graphs of 169 files of the standard library (6,195 symbols and 81,284 edges), each record of one
// shape: 544 bytes a symbol, 487 an edge, 184 an identifier. An entry point's route is one
// dictionary more.
constexpr std::size_t kSymbolBytes = 600;
constexpr std::size_t kEdgeBytes = 540;
constexpr std::size_t kIdBytes = 240;
constexpr std::size_t kEntryPointBytes = 256;

// Where an enumeration's names start in the cache's one array of variant names, then the plain
// text "Main".
template <class E>
constexpr std::size_t name_offset() {
  return variant_offset<E, graph::SymbolKind, graph::Visibility, graph::RefRole, graph::TypeRefContext,
                        graph::ScopeKind, graph::BindingKind, graph::Confidence, graph::Provenance, graph::FfiAbi>();
}

}  // namespace

// Key strings, variant names and the last file path, made once per call and shared by the
// dictionaries of that call's result; and the count of the result's objects.
struct Writer::Cache {
  ResultBudget budget;

  // A new str or int, counted first; empty with MemoryError set where there is no room.
  Ref new_text(std::string_view text) {
    if (!budget.take(text_bytes(text))) return {};
    return Ref::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  }
  Ref new_uint(std::uint64_t value) {
    if (!budget.take(kIntBytes)) return {};
    return Ref::steal(PyLong_FromUnsignedLongLong(value));
  }

  std::array<Ref, kKeyTexts.size()> keys;
  std::array<Ref, 72> names;  // variant names, by enumeration offset + value
  std::string last_file;
  Ref last_file_text;
  std::string last_lang;
  Ref last_lang_text;

  PyObject* key(Key k) {
    Ref& slot = keys[static_cast<std::size_t>(k)];
    if (!slot) slot = Ref::steal(PyUnicode_InternFromString(kKeyTexts[static_cast<std::size_t>(k)]));
    return slot.get();
  }

  static constexpr std::size_t kMainSlot = name_offset<void>();
  static_assert(kMainSlot < 72);

  Ref name_slot(std::size_t slot, std::string_view text) {
    Ref& cached = names[slot];
    if (!cached) cached = new_text(text);
    return Ref::borrow(cached.get());  // empty when it could not be made
  }

  template <class E>
  Ref name(E value) {
    return name_slot(name_offset<E>() + static_cast<std::size_t>(value), graph::name_of(value));
  }

  Ref file(const std::string& path) {
    if (share) return any_file(path);
    if (!last_file_text || path != last_file) {
      last_file_text = new_text(path);
      last_file = path;
    }
    return Ref::borrow(last_file_text.get());
  }

  // In a graph, equal identifiers share one display string, equal paths and names one text,
  // and equal small numbers one int: a graph repeats them on every edge.
  bool share = false;
  std::unordered_map<graph::SymbolId, Ref> scips;
  std::unordered_map<std::string, Ref> files;
  std::unordered_map<std::string, Ref> texts;
  std::vector<Ref> small_uints;
  static constexpr std::uint64_t kSmallUints = 1 << 16;

  Ref uint(std::uint64_t value) {
    if (!share || value >= kSmallUints) return new_uint(value);
    if (small_uints.empty()) small_uints.resize(kSmallUints);
    Ref& slot = small_uints[value];
    if (!slot) slot = new_uint(value);
    return Ref::borrow(slot.get());
  }

  Ref text(const std::string& value) {
    if (!share) return new_text(value);
    auto [it, added] = texts.try_emplace(value);
    if (added) it->second = new_text(value);
    return Ref::borrow(it->second.get());
  }

  Ref scip(const graph::SymbolId& id) {
    auto [it, added] = scips.try_emplace(id);
    if (added) it->second = new_text(id.to_scip_string());
    return Ref::borrow(it->second.get());
  }

  Ref any_file(const std::string& path) {
    if (last_file_text && path == last_file) return Ref::borrow(last_file_text.get());
    auto [it, added] = files.try_emplace(path);
    if (added) it->second = new_text(path);
    last_file = path;
    last_file_text = Ref::borrow(it->second.get());
    return Ref::borrow(it->second.get());
  }

  Ref lang(const std::string& tag) {
    if (!last_lang_text || tag != last_lang) {
      last_lang_text = new_text(tag);
      last_lang = tag;
    }
    return Ref::borrow(last_lang_text.get());
  }
};



Writer::Writer() : cache_(std::make_unique<Cache>()) {}
Writer::~Writer() = default;

namespace {

// Inserts `value` under `key`; false (with the Python error set) when either failed.
bool put(PyObject* dict, PyObject* key, Ref value) {
  return key != nullptr && value && PyDict_SetItem(dict, key, value.get()) == 0;
}

}  // namespace

Ref Writer::symbol_id(const graph::SymbolId& id) {
  Cache& c = *cache_;
  if (!c.budget.take(kIdBytes)) return {};
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return {};
  if (!put(dict.get(), c.key(Key::Version), c.uint(1)) ||
      !put(dict.get(), c.key(Key::Scip), c.share ? c.scip(id) : c.new_text(id.to_scip_string()))) {
    return {};
  }
  if (const auto* local = id.as_local()) {
    if (!put(dict.get(), c.key(Key::File), c.file(local->file))) return {};
  } else if (!put(dict.get(), c.key(Key::Lang), c.lang(id.as_global()->lang))) {
    return {};
  }
  return dict;
}

Ref Writer::symbol(const graph::Symbol& symbol) {
  Cache& c = *cache_;
  if (!c.budget.take(kSymbolBytes + kEntryPointBytes * symbol.entry_points.size())) return {};
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return {};
  Ref entry_points = list_of(symbol.entry_points, [&](const graph::EntryPoint& entry) -> Ref {
    if (entry.kind == graph::EntryPoint::Kind::Main) return c.name_slot(Cache::kMainSlot, "Main");
    Ref route = Ref::steal(PyDict_New());
    if (!route || !put(route.get(), c.key(Key::HttpRoute), c.new_text(entry.route))) return {};
    return route;
  });
  Ref span = Ref::steal(PyDict_New());
  if (!span || !put(span.get(), c.key(Key::Start), c.uint(symbol.span.start)) ||
      !put(span.get(), c.key(Key::End), c.uint(symbol.span.end))) {
    return {};
  }
  PyObject* d = dict.get();
  if (!put(d, c.key(Key::Id), symbol_id(symbol.id)) || !put(d, c.key(Key::Name), c.text(symbol.name)) ||
      !put(d, c.key(Key::Kind), c.name(symbol.kind)) || !put(d, c.key(Key::Visibility), c.name(symbol.visibility)) ||
      !put(d, c.key(Key::EntryPoints), std::move(entry_points)) || !put(d, c.key(Key::File), c.file(symbol.file)) ||
      !put(d, c.key(Key::Line), c.uint(symbol.line)) || !put(d, c.key(Key::Span), std::move(span)) ||
      !put(d, c.key(Key::Signature), c.new_text(symbol.signature))) {
    return {};
  }
  return dict;
}

Ref Writer::edge(const graph::Edge& edge) {
  Cache& c = *cache_;
  if (!c.budget.take(kEdgeBytes)) return {};
  Ref occ = Ref::steal(PyDict_New());
  if (!occ || !put(occ.get(), c.key(Key::File), c.file(edge.occ.file)) ||
      !put(occ.get(), c.key(Key::Line), c.uint(edge.occ.line)) ||
      !put(occ.get(), c.key(Key::Col), c.uint(edge.occ.col)) ||
      !put(occ.get(), c.key(Key::Byte), c.uint(edge.occ.byte))) {
    return {};
  }
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return {};
  PyObject* d = dict.get();
  if (!put(d, c.key(Key::From), symbol_id(edge.from)) || !put(d, c.key(Key::To), symbol_id(edge.to)) ||
      !put(d, c.key(Key::Role), c.name(edge.role)) || !put(d, c.key(Key::Confidence), c.name(edge.confidence)) ||
      !put(d, c.key(Key::Provenance), c.name(edge.provenance)) || !put(d, c.key(Key::Occ), std::move(occ))) {
    return {};
  }
  return dict;
}

Ref Writer::graph(const graph::Vornik& graph) {
  CollectorPause pause;
  cache_->share = true;
  Ref symbols = list_of(graph.symbols, [&](const graph::Symbol& s) { return symbol(s); });
  if (!symbols) return {};
  Ref edges = list_of(graph.edges, [&](const graph::Edge& e) { return edge(e); });
  if (!edges) return {};
  Ref dict = Ref::steal(PyDict_New());
  if (!dict || !put(dict.get(), cache_->key(Key::Symbols), std::move(symbols)) ||
      !put(dict.get(), cache_->key(Key::Edges), std::move(edges))) {
    return {};
  }
  return dict;
}

Ref Writer::symbols(std::span<const graph::Symbol* const> symbols) {
  CollectorPause pause;
  return list_of(symbols, [&](const graph::Symbol* s) { return symbol(*s); });
}

Ref Writer::edges(std::span<const graph::Edge* const> edges) {
  CollectorPause pause;
  return list_of(edges, [&](const graph::Edge* e) { return edge(*e); });
}

Ref Writer::symbol_ids(std::span<const graph::SymbolId* const> ids) {
  return list_of(ids, [&](const graph::SymbolId* id) { return symbol_id(*id); });
}

}  // namespace vornik::py
