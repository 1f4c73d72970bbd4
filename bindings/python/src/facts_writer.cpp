// extract()'s result is one dictionary per record, often thousands per file, so the per-record
// work is kept to a copy of a prepared dictionary plus the fields that differ from its defaults.
#include "facts_writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert.hpp"
#include "result_budget.hpp"

namespace vornik::py {

namespace {

enum Key : std::uint8_t {
  kFile, kLang, kSymbols, kReferences, kScopes, kBindings, kFfiExports, kId, kName, kKind, kVisibility,
  kEntryPoints, kLine, kSpan, kSignature, kOcc, kRole, kSourceModule, kFromPath, kImportedName, kIsReexport,
  kQualifier, kScope, kTypeRefCtx, kCrossArtifact, kSelfReceiver, kParent, kIntro, kTarget, kTypeName, kSymbol,
  kAbi, kExportName, kCol, kByte, kStart, kEnd, kVersion, kScip, kHttpRoute, kImport, kDef, kKeyCount,
};
constexpr std::array<const char*, kKeyCount> kKeyTexts = {
    "file", "lang", "symbols", "references", "scopes", "bindings", "ffi_exports", "id", "name", "kind",
    "visibility", "entry_points", "line", "span", "signature", "occ", "role", "source_module", "from_path",
    "imported_name", "is_reexport", "qualifier", "scope", "type_ref_ctx", "cross_artifact", "self_receiver",
    "parent", "intro", "target", "type_name", "symbol", "abi", "export_name", "col", "byte", "start", "end",
    "version", "scip", "HttpRoute", "Import", "Def"};

// Where an enumeration's variant names start in the one array of names, then the two plain
// texts "Main" and "Local".
template <class E>
constexpr std::size_t name_offset() {
  return variant_offset<E, graph::SymbolKind, graph::Visibility, graph::RefRole, graph::TypeRefContext,
                        graph::ScopeKind, graph::BindingKind, graph::FfiAbi>();
}
constexpr std::size_t kMainSlot = name_offset<void>();
constexpr std::size_t kLocalSlot = kMainSlot + 1;
constexpr std::size_t kNameCount = kLocalSlot + 1;

constexpr std::uint64_t kSharedInts = 8192;  // lines, columns and scope numbers are mostly below

// What a record takes as Python objects, besides its texts: its dictionary, its keys' values and
// the objects they share came to 870 bytes at most (over the 944 files of 200 records or more
// among 2,000 files of 20 languages; median 640). Its texts are counted as they are made, each
// at the width the interpreter stores it in (text_bytes): a name of one character past U+FFFF
// takes four bytes for each of its characters.
constexpr std::size_t kRecordBytes = 900;

// Equal texts of one result become one str: identifiers repeat a lot within a file. The table is
// kept from one result to the next, emptied in between, so that a call allocates nothing for it.
class TextCache {
 public:
  TextCache() = default;
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // Ready for a result of about `expected` texts.
  void start(std::size_t expected) {
    const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(64, expected * 2));
    // A table far larger than the result needs is given back rather than kept for the process.
    if (slots_.size() < wanted || slots_.size() > wanted * 16) slots_ = std::vector<Slot>(wanted);
  }

  // Releases the result's texts; the table is empty again. A large result's table is given back:
  // kept, it would hold megabytes that no refusal could get back.
  void finish() {
    for (const std::size_t at : filled_) {
      Py_DECREF(slots_[at].text);
      slots_[at] = Slot{};
    }
    filled_.clear();
    if (slots_.size() > kKeptSlots) {
      slots_ = std::vector<Slot>();  // not `= {}`, which would keep the capacity
      filled_ = std::vector<std::size_t>();
    }
  }

  // A new reference to the str of `bytes` (which must outlive the result), counted in `budget`
  // when it is made; null on failure.
  PyObject* get(std::string_view bytes, ResultBudget& budget) {
    const std::size_t hash = std::hash<std::string_view>{}(bytes);
    std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at].text != nullptr) {
      if (slots_[at].hash == hash && slots_[at].bytes == bytes) {
        Py_INCREF(slots_[at].text);
        return slots_[at].text;
      }
      at = (at + 1) & mask;
    }
    if ((filled_.size() + 1) * 2 > slots_.size()) {
      grow();
      mask = slots_.size() - 1;
      at = hash & mask;
      while (slots_[at].text != nullptr) at = (at + 1) & mask;
    }
    if (!budget.take(text_bytes(bytes))) return nullptr;
    Ref text = Ref::steal(PyUnicode_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
    if (!text) return nullptr;
    filled_.push_back(at);  // first: every slot filled is one that finish() empties
    slots_[at] = {hash, bytes, text.get()};
    Py_INCREF(text.get());
    return text.release();
  }

 private:
  struct Slot {
    std::size_t hash = 0;
    std::string_view bytes;
    PyObject* text = nullptr;
  };

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t& at : filled_) {
      const Slot& slot = old[at];
      at = slot.hash & mask;
      while (slots_[at].text != nullptr) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  static constexpr std::size_t kKeptSlots = std::size_t{1} << 13;  // 256 KiB

  std::vector<Slot> slots_;
  std::vector<std::size_t> filled_;  // the slots in use, so that emptying skips the rest
};

template <class E>
constexpr std::size_t kVariants = graph::variant_names<E>().size();

// A record's dictionary with its keys in order and its defaults in place, copied for every record.
// It is never handed out. `file` is the path text it holds now: the dictionary keeps that text
// alive, so an equal address means the same text.
struct Prepared {
  PyObject* dict = nullptr;
  PyObject* file = nullptr;
};

// Objects every result may use, kept for the process: the keys (interned), the variant names, the
// numbers below kSharedInts and the prepared dictionaries, one per combination of the enumerations
// a record holds (so those fields need no setting per record). All are made before any result: a
// kept object made among a large result's objects would pin the interpreter's arena it lies in
// once the result is freed, megabytes that no later call could use.
struct Shared {
  std::array<PyObject*, kKeyCount> keys{};
  std::array<PyObject*, kNameCount> names{};
  std::array<PyObject*, kSharedInts> ints{};
  Prepared span, occ, local_id, global_id;
  std::array<Prepared, kVariants<graph::SymbolKind> * kVariants<graph::Visibility>> symbols;
  std::array<Prepared, kVariants<graph::RefRole> * (kVariants<graph::TypeRefContext> + 1)> references;
  std::array<Prepared, kVariants<graph::ScopeKind>> scopes;
  std::array<Prepared, kVariants<graph::BindingKind> * 2> bindings;  // target Local or not
  std::array<Prepared, kVariants<graph::FfiAbi>> ffi_exports;
  TextCache texts;
  std::string scip;  // an identifier's text, the buffer reused

  template <class E>
  PyObject* name_at(std::size_t index) const {
    return names[name_offset<E>() + index];
  }

  // Every prepared dictionary, for a walk over all of them.
  template <class Visit>
  void for_each_prepared(Visit&& visit) {
    for (Prepared* one : {&span, &occ, &local_id, &global_id}) visit(*one);
    for (std::span<Prepared> group : {std::span<Prepared>(symbols), std::span<Prepared>(references), std::span<Prepared>(scopes),
                        std::span<Prepared>(bindings), std::span<Prepared>(ffi_exports)}) {
      for (Prepared& one : group) visit(one);
    }
  }
};

template <class E>
bool fill_names(Shared& shared) {
  const auto& texts = graph::variant_names<E>();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    PyObject*& slot = shared.names[name_offset<E>() + i];
    slot = PyUnicode_FromStringAndSize(texts[i].data(), static_cast<Py_ssize_t>(texts[i].size()));
    if (slot == nullptr) return false;
  }
  return true;
}

using Fields = std::initializer_list<std::pair<Key, PyObject*>>;

// A record's dictionary with `fields` in order; a shape with the key "file" holds None there
// until a result names its file.
bool prepare(const Shared& shared, Prepared& shape, Fields fields) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return false;
  for (const auto& [key, value] : fields) {
    if (PyDict_SetItem(dict.get(), shared.keys[key], value) != 0) return false;
    if (key == kFile) shape.file = value;
  }
  shape.dict = dict.release();
  return true;
}

bool prepare_all(Shared& s) {
  PyObject* none = Py_None;
  PyObject* one = s.ints[1];
  bool ok = prepare(s, s.span, {{kStart, none}, {kEnd, none}}) &&
            prepare(s, s.occ, {{kFile, none}, {kLine, none}, {kCol, none}, {kByte, none}}) &&
            prepare(s, s.local_id, {{kVersion, one}, {kScip, none}, {kFile, none}}) &&
            prepare(s, s.global_id, {{kVersion, one}, {kScip, none}, {kLang, none}});
  constexpr std::size_t kVisibilities = kVariants<graph::Visibility>;
  for (std::size_t at = 0; ok && at < s.symbols.size(); ++at) {
    ok = prepare(s, s.symbols[at],
                 {{kId, none}, {kName, none}, {kKind, s.name_at<graph::SymbolKind>(at / kVisibilities)},
                  {kVisibility, s.name_at<graph::Visibility>(at % kVisibilities)}, {kEntryPoints, none},
                  {kFile, none}, {kLine, none}, {kSpan, none}, {kSignature, none}});
  }
  constexpr std::size_t kContexts = kVariants<graph::TypeRefContext> + 1;  // none first
  for (std::size_t at = 0; ok && at < s.references.size(); ++at) {
    PyObject* context = at % kContexts == 0 ? none : s.name_at<graph::TypeRefContext>(at % kContexts - 1);
    ok = prepare(s, s.references[at],
                 {{kName, none}, {kOcc, none}, {kRole, s.name_at<graph::RefRole>(at / kContexts)},
                  {kSourceModule, none}, {kFromPath, none}, {kImportedName, none}, {kIsReexport, Py_False},
                  {kQualifier, none}, {kScope, none}, {kTypeRefCtx, context}, {kCrossArtifact, Py_False},
                  {kSelfReceiver, Py_False}});
  }
  for (std::size_t at = 0; ok && at < s.scopes.size(); ++at) {
    ok = prepare(s, s.scopes[at], {{kParent, none}, {kSpan, none}, {kKind, s.name_at<graph::ScopeKind>(at)}});
  }
  for (std::size_t at = 0; ok && at < s.bindings.size(); ++at) {
    const bool local = at % 2 == 1;
    ok = prepare(s, s.bindings[at],
                 {{kScope, none}, {kName, none}, {kIntro, none}, {kKind, s.name_at<graph::BindingKind>(at / 2)},
                  {kTarget, local ? s.names[kLocalSlot] : none}, {kTypeName, none}});
  }
  for (std::size_t at = 0; ok && at < s.ffi_exports.size(); ++at) {
    ok = prepare(s, s.ffi_exports[at], {{kSymbol, none}, {kAbi, s.name_at<graph::FfiAbi>(at)}, {kExportName, none}});
  }
  return ok;
}

void release_shared(Shared* shared) {
  for (PyObject* key : shared->keys) Py_XDECREF(key);
  for (PyObject* name : shared->names) Py_XDECREF(name);
  for (PyObject* number : shared->ints) Py_XDECREF(number);
  shared->for_each_prepared([](Prepared& shape) { Py_XDECREF(shape.dict); });
  delete shared;
}

// Null with the Python error set when the objects could not be made (tried again next call).
Shared* shared_objects() {
  static Shared* made = nullptr;
  if (made != nullptr) return made;
  auto* shared = new Shared();
  bool ok = true;
  for (std::size_t k = 0; ok && k < kKeyCount; ++k) {
    shared->keys[k] = PyUnicode_InternFromString(kKeyTexts[k]);
    ok = shared->keys[k] != nullptr;
  }
  ok = ok && fill_names<graph::SymbolKind>(*shared) && fill_names<graph::Visibility>(*shared) &&
       fill_names<graph::RefRole>(*shared) && fill_names<graph::TypeRefContext>(*shared) &&
       fill_names<graph::ScopeKind>(*shared) && fill_names<graph::BindingKind>(*shared) &&
       fill_names<graph::FfiAbi>(*shared);
  if (ok) {
    shared->names[kMainSlot] = PyUnicode_FromString("Main");
    shared->names[kLocalSlot] = PyUnicode_FromString("Local");
    ok = shared->names[kMainSlot] != nullptr && shared->names[kLocalSlot] != nullptr;
  }
  for (std::uint64_t value = 0; ok && value < kSharedInts; ++value) {
    shared->ints[value] = PyLong_FromUnsignedLongLong(value);
    ok = shared->ints[value] != nullptr;
  }
  if (!ok || !prepare_all(*shared)) {
    release_shared(shared);
    return nullptr;
  }
  made = shared;
  return made;
}

class FactsWriter {
 public:
  FactsWriter(Shared& shared, const graph::FileFacts& facts)
      : s_(shared),
        facts_(facts),
        texts_(shared.texts),
        scip_(shared.scip) {
    texts_.start(facts.symbols.size() + facts.references.size() + facts.bindings.size());
  }
  ~FactsWriter() {
    texts_.finish();
    // The shapes keep no text of this result: it would outlive the result, and pin its arena.
    s_.for_each_prepared([&](Prepared& shape) {
      if (shape.file == nullptr || shape.file == Py_None) return;
      if (PyDict_SetItem(shape.dict, s_.keys[kFile], Py_None) == 0) {
        shape.file = Py_None;
      } else {
        PyErr_Clear();  // replacing a present key's value allocates nothing: never met
      }
    });
  }
  FactsWriter(const FactsWriter&) = delete;
  FactsWriter& operator=(const FactsWriter&) = delete;

  Ref write() {
    const std::size_t records = facts_.symbols.size() + facts_.references.size() + facts_.scopes.size() +
                                facts_.bindings.size() + facts_.ffi_exports.size();
    // The result's dictionary and its lists' arrays, made before their records.
    if (!budget_.take(kRecordBytes + records * sizeof(PyObject*))) return {};
    file_text_ = text(facts_.file);
    lang_text_ = text(facts_.lang);
    if (!file_text_ || !lang_text_) return {};
    Ref symbols = list_of(facts_.symbols, &FactsWriter::symbol);
    if (!symbols) return {};
    Ref references = list_of(facts_.references, &FactsWriter::reference);
    if (!references) return {};
    Ref scopes = list_of(facts_.scopes, &FactsWriter::scope);
    if (!scopes) return {};
    Ref bindings = list_of(facts_.bindings, &FactsWriter::binding);
    if (!bindings) return {};
    Ref exports = list_of(facts_.ffi_exports, &FactsWriter::ffi_export);
    if (!exports) return {};
    Ref dict = Ref::steal(PyDict_New());
    if (!dict) return {};
    PyObject* d = dict.get();
    if (!put(d, kFile, Ref::borrow(file_text_.get())) || !put(d, kLang, Ref::borrow(lang_text_.get())) ||
        !put(d, kSymbols, std::move(symbols)) || !put(d, kReferences, std::move(references)) ||
        !put(d, kScopes, std::move(scopes)) || !put(d, kBindings, std::move(bindings)) ||
        !put(d, kFfiExports, std::move(exports))) {
      return {};
    }
    return dict;
  }

 private:
  bool put(PyObject* dict, Key key, Ref value) {
    return value && PyDict_SetItem(dict, s_.keys[key], value.get()) == 0;
  }
  bool put_borrowed(PyObject* dict, Key key, PyObject* value) {
    return value != nullptr && PyDict_SetItem(dict, s_.keys[key], value) == 0;
  }

  // A text the result may repeat, made once; and one made every time it is written.
  Ref text(std::string_view bytes) { return Ref::steal(texts_.get(bytes, budget_)); }
  Ref new_text(std::string_view bytes) {
    if (!budget_.take(text_bytes(bytes))) return {};
    return Ref::steal(PyUnicode_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
  }
  Ref number(std::uint64_t value) {
    if (value >= kSharedInts) return Ref::steal(PyLong_FromUnsignedLongLong(value));
    return Ref::borrow(s_.ints[value]);
  }

  // A new dictionary from `shape`. A shape with the key "file" names this result's file.
  Ref copy(Prepared& shape) {
    if (shape.file != nullptr && shape.file != file_text_.get()) {
      if (PyDict_SetItem(shape.dict, s_.keys[kFile], file_text_.get()) != 0) return {};
      shape.file = file_text_.get();
    }
    return Ref::steal(PyDict_Copy(shape.dict));
  }

  // Whether a record's path is the result's own: records share one path text, so after the first
  // match an equal address answers.
  bool own_file(std::string_view path) {
    if (path.data() == own_path_) return true;
    if (path != facts_.file) return false;
    own_path_ = path.data();
    return true;
  }

  template <class T>
  Ref list_of(const std::vector<T>& items, Ref (FactsWriter::*write)(const T&)) {
    return py::list_of(items, [&](const T& item) { return (this->*write)(item); });
  }

  Ref span(const graph::ByteSpan& span) {
    Ref dict = copy(s_.span);
    if (!dict || !put(dict.get(), kStart, number(span.start)) || !put(dict.get(), kEnd, number(span.end))) return {};
    return dict;
  }

  Ref symbol_id(const graph::SymbolId& id) {
    const symbol::LocalRepr* local = id.as_local();
    Ref dict = copy(local != nullptr ? s_.local_id : s_.global_id);
    if (!dict) return {};
    scip_.clear();
    id.push_scip_string(scip_);
    if (!put(dict.get(), kScip, new_text(scip_))) return {};
    if (local != nullptr) {
      if (!own_file(local->file) && !put(dict.get(), kFile, text(local->file))) return {};
    } else if (!put(dict.get(), kLang, text(id.as_global()->lang))) {
      return {};
    }
    return dict;
  }

  Ref entry_point(const graph::EntryPoint& entry) {
    if (entry.kind == graph::EntryPoint::Kind::Main) return Ref::borrow(s_.names[kMainSlot]);
    Ref route = Ref::steal(PyDict_New());
    if (!route || !put(route.get(), kHttpRoute, text(entry.route))) return {};
    return route;
  }

  Ref symbol(const graph::Symbol& symbol) {
    if (!budget_.take(kRecordBytes)) return {};
    Ref entry_points = list_of(symbol.entry_points, &FactsWriter::entry_point);
    if (!entry_points) return {};
    Ref span_dict = span(symbol.span);
    if (!span_dict) return {};
    const std::size_t variant = static_cast<std::size_t>(symbol.kind) * kVariants<graph::Visibility> +
                                static_cast<std::size_t>(symbol.visibility);
    Ref dict = copy(s_.symbols[variant]);
    if (!dict) return {};
    PyObject* d = dict.get();
    if (!put(d, kId, symbol_id(symbol.id)) || !put(d, kName, text(symbol.name)) ||
        !put(d, kEntryPoints, std::move(entry_points)) ||
        (!own_file(symbol.file) && !put(d, kFile, text(symbol.file))) || !put(d, kLine, number(symbol.line)) ||
        !put(d, kSpan, std::move(span_dict)) || !put(d, kSignature, new_text(symbol.signature))) {
      return {};
    }
    return dict;
  }

  Ref reference(const graph::Reference& ref) {
    if (!budget_.take(kRecordBytes)) return {};
    Ref occ = copy(s_.occ);
    if (!occ || (!own_file(ref.occ.file) && !put(occ.get(), kFile, text(ref.occ.file))) ||
        !put(occ.get(), kLine, number(ref.occ.line)) || !put(occ.get(), kCol, number(ref.occ.col)) ||
        !put(occ.get(), kByte, number(ref.occ.byte))) {
      return {};
    }
    const std::size_t variant =
        static_cast<std::size_t>(ref.role) * (kVariants<graph::TypeRefContext> + 1) +
        (ref.type_ref_ctx ? static_cast<std::size_t>(*ref.type_ref_ctx) + 1 : 0);
    Ref dict = copy(s_.references[variant]);
    if (!dict) return {};
    PyObject* d = dict.get();
    if (!put(d, kName, text(ref.name)) || !put(d, kOcc, std::move(occ)) ||
        (ref.source_module && !put(d, kSourceModule, text(*ref.source_module))) ||
        (ref.from_path && !put(d, kFromPath, text(*ref.from_path))) ||
        (ref.imported_name && !put(d, kImportedName, text(*ref.imported_name))) ||
        (ref.is_reexport && !put_borrowed(d, kIsReexport, Py_True)) ||
        (ref.qualifier && !put(d, kQualifier, text(*ref.qualifier))) ||
        (ref.scope && !put(d, kScope, number(*ref.scope))) ||
        (ref.cross_artifact && !put_borrowed(d, kCrossArtifact, Py_True)) ||
        (ref.self_receiver && !put_borrowed(d, kSelfReceiver, Py_True))) {
      return {};
    }
    return dict;
  }

  Ref scope(const graph::Scope& scope) {
    if (!budget_.take(kRecordBytes)) return {};
    Ref span_dict = span(scope.span);
    if (!span_dict) return {};
    Ref dict = copy(s_.scopes[static_cast<std::size_t>(scope.kind)]);
    if (!dict || (scope.parent && !put(dict.get(), kParent, number(*scope.parent))) ||
        !put(dict.get(), kSpan, std::move(span_dict))) {
      return {};
    }
    return dict;
  }

  Ref binding(const graph::Binding& binding) {
    if (!budget_.take(kRecordBytes)) return {};
    const bool local = binding.target.kind == graph::BindingTarget::Kind::Local;
    Ref target;
    switch (binding.target.kind) {
      case graph::BindingTarget::Kind::Local: break;  // the prepared default
      case graph::BindingTarget::Kind::Import:
        target = Ref::steal(PyDict_New());
        if (!target || !put(target.get(), kImport, text(binding.target.import_path))) return {};
        break;
      case graph::BindingTarget::Kind::Def:
        target = Ref::steal(PyDict_New());
        if (!target || !put(target.get(), kDef, symbol_id(binding.target.def))) return {};
        break;
    }
    Ref dict = copy(s_.bindings[static_cast<std::size_t>(binding.kind) * 2 + (local ? 1 : 0)]);
    if (!dict) return {};
    PyObject* d = dict.get();
    if (!put(d, kScope, number(binding.scope)) || !put(d, kName, text(binding.name)) ||
        !put(d, kIntro, number(binding.intro)) || (!local && !put(d, kTarget, std::move(target))) ||
        (binding.type_name && !put(d, kTypeName, text(*binding.type_name)))) {
      return {};
    }
    return dict;
  }

  Ref ffi_export(const graph::FfiExport& ffi) {
    if (!budget_.take(kRecordBytes)) return {};
    Ref dict = copy(s_.ffi_exports[static_cast<std::size_t>(ffi.abi)]);
    if (!dict || !put(dict.get(), kSymbol, symbol_id(ffi.symbol)) ||
        !put(dict.get(), kExportName, text(ffi.export_name))) {
      return {};
    }
    return dict;
  }

  Shared& s_;
  const graph::FileFacts& facts_;
  TextCache& texts_;
  Ref file_text_;
  Ref lang_text_;
  const char* own_path_ = nullptr;  // the path text the records share, once one matched
  std::string& scip_;
  // Counted record by record rather than all at once: the interpreter's arenas that an earlier
  // result left free take the first records, and a reading then sees them used no more.
  ResultBudget budget_;
};

}  // namespace

bool make_shared_objects() { return shared_objects() != nullptr; }

Ref write_facts(const graph::FileFacts& facts) {
  CollectorPause pause;
  Shared* shared = shared_objects();
  if (shared == nullptr) return {};
  return FactsWriter(*shared, facts).write();
}

}  // namespace vornik::py
