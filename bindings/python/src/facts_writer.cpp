// extract()'s result is one dictionary per record, often thousands per file, so the per-record
// work is kept to a copy of a prepared dictionary plus the fields that differ from its defaults.
#include "facts_writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "convert.hpp"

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

// Immutable objects every result may share, made on first use and kept for the process: the keys
// (interned), the variant names and the numbers below kSharedInts.
struct Shared {
  std::array<PyObject*, kKeyCount> keys{};
  std::array<PyObject*, kNameCount> names{};
  std::array<PyObject*, kSharedInts> ints{};

  template <class E>
  PyObject* name(E value) const {
    return names[name_offset<E>() + static_cast<std::size_t>(value)];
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
  if (!ok) {
    for (PyObject* key : shared->keys) Py_XDECREF(key);
    for (PyObject* name : shared->names) Py_XDECREF(name);
    delete shared;
    return nullptr;
  }
  made = shared;
  return made;
}

// Equal texts of one result become one str: identifiers repeat a lot within a file.
class TextCache {
 public:
  explicit TextCache(std::size_t expected) : slots_(std::bit_ceil(std::max<std::size_t>(64, expected * 2))) {}
  ~TextCache() {
    for (const Slot& slot : slots_) Py_XDECREF(slot.text);
  }
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // A new reference to the str of `bytes` (which must outlive the cache); null on failure.
  PyObject* get(std::string_view bytes) {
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
    PyObject* text = PyUnicode_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
    if (text == nullptr) return nullptr;
    slots_[at] = {hash, bytes, text};
    Py_INCREF(text);
    if (++used_ * 2 > slots_.size()) grow();
    return text;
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
    for (const Slot& slot : old) {
      if (slot.text == nullptr) continue;
      std::size_t at = slot.hash & mask;
      while (slots_[at].text != nullptr) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// The prepared dictionaries of one call: keys in record order, defaults (None, False, the
// result's file) already in place.
enum Shape : std::uint8_t { kSpanShape, kOccShape, kLocalIdShape, kGlobalIdShape, kSymbolShape, kReferenceShape,
                            kScopeShape, kBindingShape, kFfiShape, kShapeCount };

class FactsWriter {
 public:
  FactsWriter(Shared& shared, const graph::FileFacts& facts)
      : s_(shared),
        facts_(facts),
        texts_(facts.symbols.size() + facts.references.size() + facts.bindings.size()) {}

  Ref write() {
    file_text_ = text(facts_.file);
    lang_text_ = text(facts_.lang);
    if (!file_text_ || !lang_text_ || !make_shapes()) return {};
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

  Ref text(std::string_view bytes) { return Ref::steal(texts_.get(bytes)); }
  Ref optional_text(const std::optional<std::string>& value) {
    return value ? text(*value) : Ref::borrow(Py_None);
  }
  // The result's own file text where the record names that file (always so once validated).
  Ref file(const std::string& path) {
    return path == facts_.file ? Ref::borrow(file_text_.get()) : text(path);
  }
  Ref number(std::uint64_t value) {
    if (value >= kSharedInts) return Ref::steal(PyLong_FromUnsignedLongLong(value));
    PyObject*& slot = s_.ints[value];
    if (slot == nullptr) slot = PyLong_FromUnsignedLongLong(value);
    return Ref::borrow(slot);
  }

  Ref shape(const std::initializer_list<std::pair<Key, PyObject*>> fields) {
    Ref dict = Ref::steal(PyDict_New());
    if (!dict) return {};
    for (const auto& [key, value] : fields)
      if (!put_borrowed(dict.get(), key, value)) return {};
    return dict;
  }

  bool make_shapes() {
    PyObject* none = Py_None;
    PyObject* no = Py_False;
    PyObject* file = file_text_.get();
    Ref version = number(1);
    if (!version) return false;
    shapes_[kSpanShape] = shape({{kStart, none}, {kEnd, none}});
    shapes_[kOccShape] = shape({{kFile, file}, {kLine, none}, {kCol, none}, {kByte, none}});
    shapes_[kLocalIdShape] = shape({{kVersion, version.get()}, {kScip, none}, {kFile, file}});
    shapes_[kGlobalIdShape] = shape({{kVersion, version.get()}, {kScip, none}, {kLang, none}});
    shapes_[kSymbolShape] = shape({{kId, none}, {kName, none}, {kKind, none}, {kVisibility, none},
                                   {kEntryPoints, none}, {kFile, file}, {kLine, none}, {kSpan, none},
                                   {kSignature, none}});
    shapes_[kReferenceShape] = shape({{kName, none}, {kOcc, none}, {kRole, none}, {kSourceModule, none},
                                      {kFromPath, none}, {kImportedName, none}, {kIsReexport, no},
                                      {kQualifier, none}, {kScope, none}, {kTypeRefCtx, none},
                                      {kCrossArtifact, no}, {kSelfReceiver, no}});
    shapes_[kScopeShape] = shape({{kParent, none}, {kSpan, none}, {kKind, none}});
    shapes_[kBindingShape] = shape({{kScope, none}, {kName, none}, {kIntro, none}, {kKind, none},
                                    {kTarget, none}, {kTypeName, none}});
    shapes_[kFfiShape] = shape({{kSymbol, none}, {kAbi, none}, {kExportName, none}});
    for (const Ref& made : shapes_)
      if (!made) return false;
    return true;
  }

  Ref copy(Shape which) { return Ref::steal(PyDict_Copy(shapes_[which].get())); }

  template <class T>
  Ref list_of(const std::vector<T>& items, Ref (FactsWriter::*write)(const T&)) {
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
    if (!list) return {};
    for (std::size_t i = 0; i < items.size(); ++i) {
      Ref item = (this->*write)(items[i]);
      if (!item) return {};
      PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item.release());
    }
    return list;
  }

  Ref span(const graph::ByteSpan& span) {
    Ref dict = copy(kSpanShape);
    if (!dict || !put(dict.get(), kStart, number(span.start)) || !put(dict.get(), kEnd, number(span.end))) return {};
    return dict;
  }

  Ref symbol_id(const graph::SymbolId& id) {
    const symbol::LocalRepr* local = id.as_local();
    Ref dict = copy(local != nullptr ? kLocalIdShape : kGlobalIdShape);
    if (!dict) return {};
    scip_.clear();
    id.push_scip_string(scip_);
    if (!put(dict.get(), kScip,
             Ref::steal(PyUnicode_FromStringAndSize(scip_.data(), static_cast<Py_ssize_t>(scip_.size()))))) {
      return {};
    }
    if (local != nullptr) {
      if (local->file != facts_.file && !put(dict.get(), kFile, text(local->file))) return {};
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
    Ref entry_points = list_of(symbol.entry_points, &FactsWriter::entry_point);
    if (!entry_points) return {};
    Ref span_dict = span(symbol.span);
    if (!span_dict) return {};
    Ref dict = copy(kSymbolShape);
    if (!dict) return {};
    PyObject* d = dict.get();
    if (!put(d, kId, symbol_id(symbol.id)) || !put(d, kName, text(symbol.name)) ||
        !put_borrowed(d, kKind, s_.name(symbol.kind)) || !put_borrowed(d, kVisibility, s_.name(symbol.visibility)) ||
        !put(d, kEntryPoints, std::move(entry_points)) ||
        (symbol.file != facts_.file && !put(d, kFile, text(symbol.file))) || !put(d, kLine, number(symbol.line)) ||
        !put(d, kSpan, std::move(span_dict)) ||
        !put(d, kSignature,
             Ref::steal(PyUnicode_FromStringAndSize(symbol.signature.data(),
                                                    static_cast<Py_ssize_t>(symbol.signature.size()))))) {
      return {};
    }
    return dict;
  }

  Ref reference(const graph::Reference& ref) {
    Ref occ = copy(kOccShape);
    if (!occ || (ref.occ.file != facts_.file && !put(occ.get(), kFile, text(ref.occ.file))) ||
        !put(occ.get(), kLine, number(ref.occ.line)) || !put(occ.get(), kCol, number(ref.occ.col)) ||
        !put(occ.get(), kByte, number(ref.occ.byte))) {
      return {};
    }
    Ref dict = copy(kReferenceShape);
    if (!dict) return {};
    PyObject* d = dict.get();
    if (!put(d, kName, text(ref.name)) || !put(d, kOcc, std::move(occ)) || !put_borrowed(d, kRole, s_.name(ref.role)) ||
        (ref.source_module && !put(d, kSourceModule, text(*ref.source_module))) ||
        (ref.from_path && !put(d, kFromPath, text(*ref.from_path))) ||
        (ref.imported_name && !put(d, kImportedName, text(*ref.imported_name))) ||
        (ref.is_reexport && !put_borrowed(d, kIsReexport, Py_True)) ||
        (ref.qualifier && !put(d, kQualifier, text(*ref.qualifier))) ||
        (ref.scope && !put(d, kScope, number(*ref.scope))) ||
        (ref.type_ref_ctx && !put_borrowed(d, kTypeRefCtx, s_.name(*ref.type_ref_ctx))) ||
        (ref.cross_artifact && !put_borrowed(d, kCrossArtifact, Py_True)) ||
        (ref.self_receiver && !put_borrowed(d, kSelfReceiver, Py_True))) {
      return {};
    }
    return dict;
  }

  Ref scope(const graph::Scope& scope) {
    Ref span_dict = span(scope.span);
    if (!span_dict) return {};
    Ref dict = copy(kScopeShape);
    if (!dict || (scope.parent && !put(dict.get(), kParent, number(*scope.parent))) ||
        !put(dict.get(), kSpan, std::move(span_dict)) || !put_borrowed(dict.get(), kKind, s_.name(scope.kind))) {
      return {};
    }
    return dict;
  }

  Ref binding(const graph::Binding& binding) {
    Ref target;
    switch (binding.target.kind) {
      case graph::BindingTarget::Kind::Local: target = Ref::borrow(s_.names[kLocalSlot]); break;
      case graph::BindingTarget::Kind::Import:
        target = Ref::steal(PyDict_New());
        if (!target || !put(target.get(), kImport, text(binding.target.import_path))) return {};
        break;
      case graph::BindingTarget::Kind::Def:
        target = Ref::steal(PyDict_New());
        if (!target || !put(target.get(), kDef, symbol_id(binding.target.def))) return {};
        break;
    }
    Ref dict = copy(kBindingShape);
    if (!dict) return {};
    PyObject* d = dict.get();
    if (!put(d, kScope, number(binding.scope)) || !put(d, kName, text(binding.name)) ||
        !put(d, kIntro, number(binding.intro)) || !put_borrowed(d, kKind, s_.name(binding.kind)) ||
        !put(d, kTarget, std::move(target)) || (binding.type_name && !put(d, kTypeName, text(*binding.type_name)))) {
      return {};
    }
    return dict;
  }

  Ref ffi_export(const graph::FfiExport& ffi) {
    Ref dict = copy(kFfiShape);
    if (!dict || !put(dict.get(), kSymbol, symbol_id(ffi.symbol)) ||
        !put_borrowed(dict.get(), kAbi, s_.name(ffi.abi)) || !put(dict.get(), kExportName, text(ffi.export_name))) {
      return {};
    }
    return dict;
  }

  Shared& s_;
  const graph::FileFacts& facts_;
  TextCache texts_;
  Ref file_text_;
  Ref lang_text_;
  std::array<Ref, kShapeCount> shapes_;
  std::string scip_;  // reused for every identifier's text
};

}  // namespace

Ref write_facts(const graph::FileFacts& facts) {
  CollectorPause pause;
  Shared* shared = shared_objects();
  if (shared == nullptr) return {};
  return FactsWriter(*shared, facts).write();
}

}  // namespace vornik::py
