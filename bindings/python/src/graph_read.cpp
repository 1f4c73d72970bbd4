// The graph reading rules over Python objects. Only the exact built-in types are taken, so no
// code of the caller's runs while reading, the objects cannot change under the reader, and a
// borrowed reference stays valid to the end. Whatever this access declines, the general road
// (conversion to a JSON value, then the JSON reader) reads again and reports.
#include "graph_read.hpp"

#include <limits>
#include <string_view>
#include <unordered_map>

#include "graph/graph_reader.hpp"
#include "graph/json_id.hpp"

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

  static std::size_t size(PyObject* value) noexcept {
    PyTypeObject* type = Py_TYPE(value);
    const Py_ssize_t size = type == &PyDict_Type   ? PyDict_Size(value)
                            : type == &PyList_Type ? PyList_Size(value)
                                                   : PyTuple_Size(value);
    return static_cast<std::size_t>(size);
  }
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
  // A key the records do not know: its value would have to be checked for a JSON form.
  static Unit skip(PyObject*) { return declined(); }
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
    const char* data = PyUnicode_AsUTF8AndSize(value, &size);
    if (data == nullptr) return declined();  // lone surrogates: the general road names the fault
    return std::string_view(data, static_cast<std::size_t>(size));
  }
  static ReadResult<std::string> string(PyObject* value) {
    auto view = text(value);
    if (!view) return std::unexpected(std::move(view.error()));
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
    std::optional<std::uint32_t> version;
    std::optional<std::string_view> scip, lang, file;
    PyObject* scip_object = nullptr;
    PyObject* lang_object = nullptr;  // also None, which counts as absent
    PyObject* file_object = nullptr;
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* entry = nullptr;
    while (PyDict_Next(value, &pos, &key, &entry)) {
      auto name = text(key);
      if (!name) return std::unexpected(std::move(name.error()));
      std::optional<std::string_view>* optional_text = nullptr;
      if (*name == "version") {
        auto number = u32(entry);
        if (!number) return std::unexpected(std::move(number.error()));
        version = *number;
        continue;
      }
      if (*name == "scip") {
        auto scip_text = text(entry);
        if (!scip_text) return std::unexpected(std::move(scip_text.error()));
        scip = *scip_text;
        scip_object = entry;
        continue;
      }
      if (*name == "lang") {
        optional_text = &lang;
        lang_object = entry;
      } else if (*name == "file") {
        optional_text = &file;
        file_object = entry;
      } else {
        return declined();
      }
      if (entry == Py_None) continue;
      auto part = text(entry);
      if (!part) return std::unexpected(std::move(part.error()));
      *optional_text = *part;
    }
    if (!version || !scip) return declined();
    // build_graph gives equal identifiers one display string object: that object, met again
    // with the same other fields, names the identifier made the first time.
    const Seen seen{*version, lang_object, file_object};
    if (auto it = by_scip_.find(scip_object); it != by_scip_.end() && it->second.first == seen) return it->second.second;
    auto made = ids_.read_wire(*version, *scip, lang, file);
    if (made) by_scip_.insert_or_assign(scip_object, std::make_pair(seen, *made));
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
    std::uint32_t version;
    PyObject* lang;
    PyObject* file;
    friend bool operator==(const Seen&, const Seen&) = default;
  };

  graph::SymbolIdJsonReader ids_;
  std::unordered_map<PyObject*, std::pair<Seen, graph::SymbolId>> by_scip_;
  std::array<std::unordered_map<PyObject*, std::uint8_t>, static_cast<std::size_t>(EnumKind::Count)> variants_;
};

}  // namespace

std::optional<graph::Vornik> read_plain_graph(PyObject* graph) {
  if (Py_TYPE(graph) != &PyDict_Type) return std::nullopt;
  auto read = graph::GraphReader<ObjectAccess>(ObjectAccess{}).graph(graph);
  if (!read) {
    PyErr_Clear();
    return std::nullopt;
  }
  return std::move(*read);
}

}  // namespace vornik::py
