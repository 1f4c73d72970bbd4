// The graph reading rules over Python objects. Only the exact built-in types are taken, so no
// code of the caller's runs while reading, the objects cannot change under the reader, and a
// borrowed reference stays valid to the end. Whatever this access declines, the general road
// (conversion to a JSON value, then the JSON reader) reads again and reports.
#include "graph_read.hpp"

#include <array>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "graph/graph_reader.hpp"
#include "graph/json_id.hpp"
#include "py_ref.hpp"
#include "share_bound.hpp"
#include "utf8_copy.hpp"

namespace vornik::py {

namespace {

using graph::ReadError;
using graph::ReadResult;
using graph::ValueShape;

class ObjectAccess {
 public:
  using Value = PyObject*;
  using Unit = std::expected<void, ReadError>;

  static ValueShape shape(PyObject* value) noexcept {
    PyTypeObject* type = Py_TYPE(value);
    if (type == &PyDict_Type) return ValueShape::Object;
    if (type == &PyList_Type || type == &PyTuple_Type) return ValueShape::Array;
    if (type == &PyUnicode_Type) return ValueShape::String;
    if (value == Py_None) return ValueShape::Null;
    return ValueShape::Scalar;
  }
  // The message is never shown: a declined graph is read again the general way.
  static std::string describe(PyObject*) { return "a value"; }

  // An array read a second time (one list in many records) reads as empty and marks the graph
  // shared: the general road then reads it under the bound on repeats, since a shared list of
  // entry points in a shared symbol would cost their product here.
  std::size_t size(PyObject* value) {
    PyTypeObject* type = Py_TYPE(value);
    if (type == &PyDict_Type) return static_cast<std::size_t>(PyDict_Size(value));
    const Py_ssize_t size = type == &PyList_Type ? PyList_Size(value) : PyTuple_Size(value);
    if (size > 0 && !arrays_read_.insert(value).second) {
      has_shared_array_ = true;
      return 0;
    }
    return static_cast<std::size_t>(size);
  }
  bool has_shared_array() const noexcept { return has_shared_array_; }
  static PyObject* item(PyObject* value, std::size_t i) noexcept {
    const auto index = static_cast<Py_ssize_t>(i);
    return Py_TYPE(value) == &PyList_Type ? PyList_GetItem(value, index) : PyTuple_GetItem(value, index);
  }

  template <class Visit>
  Unit for_each_entry(PyObject* value, Visit&& visit) {
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* entry = nullptr;
    while (PyDict_Next(value, &pos, &key, &entry)) {
      auto name = text(key);
      if (!name) return std::unexpected(std::move(name.error()));
      if (Unit done = visit(*name, entry); !done) return done;
    }
    return {};
  }
  // The value of a key the records do not know: skipped if it is a scalar with a JSON form;
  // a container is left to the general road, which checks its whole depth.
  static Unit skip(PyObject* value) {
    PyTypeObject* type = Py_TYPE(value);
    if (value == Py_None || type == &PyBool_Type || type == &PyFloat_Type) return {};
    if (type == &PyUnicode_Type) {
      if (auto valid = text(value); !valid) return std::unexpected(std::move(valid.error()));
      return {};
    }
    if (type != &PyLong_Type) return declined();
    int overflow = 0;
    (void)PyLong_AsLongLongAndOverflow(value, &overflow);
    if (overflow < 0) return declined();
    if (overflow > 0 && PyLong_AsUnsignedLongLong(value) == static_cast<unsigned long long>(-1) && PyErr_Occurred())
      return declined();
    return {};
  }
  ReadResult<std::string_view> only_entry(PyObject* value, PyObject*& payload) {
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    if (!PyDict_Next(value, &pos, &key, &payload)) return declined();
    return text(key);
  }

  // Equal variant names in one graph are mostly one object (build_graph shares them): a name
  // object met before gives its variant without comparing texts.
  template <class E>
  std::optional<E> known_variant(PyObject* value) {
    auto& known = variants_[static_cast<std::size_t>(kind_of<E>())];
    if (auto it = known.find(value); it != known.end()) return static_cast<E>(it->second);
    if (Py_TYPE(value) != &PyUnicode_Type) return std::nullopt;
    auto name = text(value);
    if (!name) return std::nullopt;
    const auto& names = graph::variant_names<E>();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] != *name) continue;
      known.emplace(value, static_cast<std::uint8_t>(i));
      return static_cast<E>(i);
    }
    return std::nullopt;
  }

  static ReadResult<std::string_view> text(PyObject* value) {
    if (Py_TYPE(value) != &PyUnicode_Type) return declined();
    Py_ssize_t size = 0;
    const char* data = utf8_and_size(value, &size);
    if (data == nullptr) return declined();  // lone surrogates: the general road names the fault
    return std::string_view(data, static_cast<std::size_t>(size));
  }
  // A long text met before is declined, as a shared array is: one long str in every record
  // would be copied for each.
  ReadResult<std::string> string(PyObject* value) {
    auto view = text(value);
    if (!view) return std::unexpected(std::move(view.error()));
    if (view->size() >= static_cast<std::size_t>(kLongText) && !long_texts_read_.insert(value).second) return declined();
    return std::string(*view);
  }

  static ReadResult<std::uint32_t> u32(PyObject* value) {
    if (Py_TYPE(value) != &PyLong_Type) return declined();
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (overflow != 0 || number < 0 || number > std::numeric_limits<std::uint32_t>::max()) return declined();
    return static_cast<std::uint32_t>(number);
  }
  static ReadResult<std::uint64_t> u64(PyObject* value) {
    if (Py_TYPE(value) != &PyLong_Type) return declined();
    const unsigned long long number = PyLong_AsUnsignedLongLong(value);
    if (number == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return declined();
    return static_cast<std::uint64_t>(number);
  }

  // Only the wire dict: the general road refuses other shapes in the object form and reads
  // them in the array form.
  ReadResult<graph::SymbolId> id(PyObject* value) {
    if (Py_TYPE(value) != &PyDict_Type) return declined();
    std::array<PyObject*, kWireKeys.size()> fields{};  // by kWireKeys
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* entry = nullptr;
    while (PyDict_Next(value, &pos, &key, &entry)) {
      std::size_t field = wire_key(key);
      if (field == kWireKeys.size()) return declined();
      fields[field] = entry;
    }
    PyObject* scip = fields[1];
    if (fields[0] == nullptr || scip == nullptr) return declined();
    auto version = u32(fields[0]);
    if (!version) return std::unexpected(std::move(version.error()));
    // build_graph gives equal identifiers one display string object: that object, met again
    // with the same other fields, names the identifier made the first time (and is a str).
    const Seen seen{*version, fields[2], fields[3]};
    if (const graph::SymbolId* known = by_scip_.find(scip, seen)) return *known;
    auto scip_text = text(scip);
    if (!scip_text) return std::unexpected(std::move(scip_text.error()));
    std::array<std::optional<std::string_view>, 2> parts;  // lang, file; None is absent
    for (std::size_t i = 0; i < parts.size(); ++i) {
      PyObject* part = fields[2 + i];
      if (part == nullptr || part == Py_None) continue;
      auto part_text = text(part);
      if (!part_text) return std::unexpected(std::move(part_text.error()));
      parts[i] = *part_text;
    }
    auto made = ids_.read_wire(*version, *scip_text, parts[0], parts[1]);
    if (made) by_scip_.put(scip, seen, *made);
    return made;
  }

 private:
  enum class EnumKind : std::uint8_t { SymbolKind, Visibility, RefRole, Confidence, Provenance, Count };
  template <class E>
  static constexpr EnumKind kind_of() {
    if constexpr (std::is_same_v<E, graph::SymbolKind>) return EnumKind::SymbolKind;
    if constexpr (std::is_same_v<E, graph::Visibility>) return EnumKind::Visibility;
    if constexpr (std::is_same_v<E, graph::RefRole>) return EnumKind::RefRole;
    if constexpr (std::is_same_v<E, graph::Confidence>) return EnumKind::Confidence;
    if constexpr (std::is_same_v<E, graph::Provenance>) return EnumKind::Provenance;
  }

  static std::unexpected<ReadError> declined() {
    PyErr_Clear();
    return graph::read_error("declined");
  }

  // The other fields of a wire dict, by object: equal objects are equal texts while reading.
  struct Seen {
    std::uint32_t version = 0;
    PyObject* lang = nullptr;
    PyObject* file = nullptr;
    friend bool operator==(const Seen&, const Seen&) = default;
  };

  static constexpr std::array<std::string_view, 4> kWireKeys = {"version", "scip", "lang", "file"};

  // The position of a wire key in kWireKeys (its size for any other key). Keys are mostly the
  // interned literals, known by identity; other strs by their text.
  std::size_t wire_key(PyObject* key) {
    for (std::size_t i = 0; i < kWireKeys.size(); ++i)
      if (key == wire_key_objects_[i].get()) return i;
    auto name = text(key);
    if (!name) return kWireKeys.size();
    for (std::size_t i = 0; i < kWireKeys.size(); ++i)
      if (*name == kWireKeys[i]) return i;
    return kWireKeys.size();
  }

  static std::array<Ref, kWireKeys.size()> interned_wire_keys() {
    std::array<Ref, kWireKeys.size()> keys;
    for (std::size_t i = 0; i < kWireKeys.size(); ++i) {
      keys[i] = Ref::steal(PyUnicode_InternFromString(kWireKeys[i].data()));
      if (!keys[i]) PyErr_Clear();  // then that key is known by its text only
    }
    return keys;
  }

  std::array<Ref, kWireKeys.size()> wire_key_objects_ = interned_wire_keys();
  // Identifiers by their display string object: open addressing over a power-of-two table, as
  // a graph looks one up twice per edge.
  class ByScip {
   public:
    const graph::SymbolId* find(PyObject* scip, const Seen& seen) const noexcept {
      if (slots_.empty()) return nullptr;
      for (std::size_t at = home(scip);; at = (at + 1) & (slots_.size() - 1)) {
        const Slot& slot = slots_[at];
        if (slot.scip == nullptr) return nullptr;
        if (slot.scip == scip) return slot.seen == seen ? &slot.id : nullptr;
      }
    }
    void put(PyObject* scip, const Seen& seen, const graph::SymbolId& id) {
      if ((used_ + 1) * 2 > slots_.size()) grow();
      for (std::size_t at = home(scip);; at = (at + 1) & (slots_.size() - 1)) {
        Slot& slot = slots_[at];
        if (slot.scip != nullptr && slot.scip != scip) continue;
        used_ += slot.scip == nullptr;
        slot = Slot{scip, seen, id};
        return;
      }
    }

   private:
    struct Slot {
      PyObject* scip = nullptr;
      Seen seen{};
      graph::SymbolId id;
    };
    std::size_t home(PyObject* scip) const noexcept {
      std::uint64_t bits = (reinterpret_cast<std::uintptr_t>(scip) >> 4) * 0x9E3779B97F4A7C15ull;
      bits ^= bits >> 32;  // the product's high bits, mixed down to the ones the mask keeps
      return static_cast<std::size_t>(bits) & (slots_.size() - 1);
    }
    void grow() {
      std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.empty() ? 1024 : slots_.size() * 2));
      used_ = 0;
      for (Slot& slot : old)
        if (slot.scip != nullptr) put(slot.scip, slot.seen, slot.id);
    }
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
  };

  graph::SymbolIdJsonReader ids_;
  ByScip by_scip_;
  std::unordered_set<PyObject*> arrays_read_;  // non-empty ones: most graphs have two and a few entry point lists
  std::unordered_set<PyObject*> long_texts_read_;
  bool has_shared_array_ = false;
  std::array<std::unordered_map<PyObject*, std::uint8_t>, static_cast<std::size_t>(EnumKind::Count)> variants_;
};

}  // namespace

std::optional<graph::Vornik> read_plain_graph(PyObject* graph) {
  if (Py_TYPE(graph) != &PyDict_Type) return std::nullopt;
  graph::GraphReader<ObjectAccess> reader{ObjectAccess{}};
  auto read = reader.graph(graph);
  if (!read || reader.access().has_shared_array()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return std::move(*read);
}

}  // namespace vornik::py
