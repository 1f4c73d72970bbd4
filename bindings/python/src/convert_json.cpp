// Python values to JSON values and back. The way in walks the caller's containers with an
// explicit stack, refuses a container inside itself and stops at a fixed depth, so no caller
// value reaches the C stack's limits or runs forever.
#include <cmath>
#include <unordered_set>

#include "convert.hpp"
#include "graph/json_id.hpp"
#include "reservation.hpp"
#include "share_bound.hpp"
#include "utf8_copy.hpp"

namespace vornik::py {

namespace {

using graph::Json;
using graph::read_error;

// Deeper than any record form by far; nesting beyond it is refused rather than followed.
constexpr std::size_t kMaxDepth = 10'000;
// Depth up to which containers are not checked against their ancestors (records nest far less).
constexpr std::size_t kUnwatchedDepth = 32;

ReadResult<std::string> utf8_text(PyObject* text) {
  Py_ssize_t size = 0;
  const char* data = utf8_and_size(text, &size);
  if (data == nullptr) return fail_pending();
  return std::string(data, static_cast<std::size_t>(size));
}

// Whether the bytes decode as UTF-8. Only the decode's own refusal means no: any other failure
// (no memory for the decoded str) is the read's error.
ReadResult<bool> is_valid_utf8(std::string_view bytes) {
  Ref decoded = Ref::steal(PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "strict"));
  if (decoded) return true;
  if (!PyErr_ExceptionMatches(PyExc_UnicodeDecodeError)) return fail_pending();
  PyErr_Clear();
  return false;
}

ReadResult<Json> integer_json(PyObject* obj) {
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(obj, &overflow);
  if (value == -1 && PyErr_Occurred()) return fail_pending();
  if (overflow == 0) return Json(static_cast<std::int64_t>(value));
  if (overflow > 0) {
    const unsigned long long big = PyLong_AsUnsignedLongLong(obj);
    if (!(big == static_cast<unsigned long long>(-1) && PyErr_Occurred())) return Json(static_cast<std::uint64_t>(big));
    PyErr_Clear();
  }
  // Outside both 64-bit ranges: a 128-bit number is out of the JSON range, a longer one is
  // refused by the interpreter's own conversion.
  Ref bits = Ref::steal(PyObject_CallMethod(obj, "bit_length", nullptr));
  if (!bits) return fail_pending();
  const long long bit_count = PyLong_AsLongLong(bits.get());
  if (bit_count <= 128) return read_error("JSON number out of range");
  (void)PyLong_AsLongLong(obj);
  if (!PyErr_Occurred()) PyErr_SetString(PyExc_OverflowError, "int too big to convert");
  return fail_pending();
}

// One container being converted: its items so far and where the walk stands in it.
struct Frame {
  enum class Shape : std::uint8_t { Sequence, Set, Dict, Mapping };
  Shape shape;
  Ref source;    // the container, held while converted
  Ref keys;      // Mapping: keys() as a list; Set: the iterator
  Ref values;    // Mapping: values() as a list
  Py_ssize_t index = 0;  // Sequence, Mapping: next position; Dict: PyDict_Next position
  Py_ssize_t size = 0;   // Sequence, Mapping: items to visit
  Json::Array array;
  Json::Object members;
  std::string key;  // Dict, Mapping: key of the item being converted
  bool repeat = false;  // its items were converted before, on another path
};

class Converter {
 public:
  Converter(bool bytes_as_text, ShareBound& shares) : bytes_as_text_(bytes_as_text), shares_(shares) {}

  ReadResult<Json> run(PyObject* root) {
    // What is built here is no Python object, so the collector has nothing to gain from running
    // in between; it pauses for the walk (caller code that the walk calls included).
    CollectorPause pause;
    return walk(root);
  }

 private:
  ReadResult<Json> walk(PyObject* root) {
    std::optional<Json> done;
    if (auto opened = open(root, done); !opened) return fail(std::move(opened.error()));
    while (!done) {
      Frame& frame = stack_.back();
      Ref item;
      auto next = next_item(frame, item);
      if (!next) return fail(std::move(next.error()));
      if (!*next) {
        Json finished = close(frame);
        if (stack_.size() > kUnwatchedDepth) on_path_.erase(frame.source.get());
        stack_.pop_back();
        if (stack_.empty()) {
          done = std::move(finished);
        } else {
          attach(stack_.back(), std::move(finished));
        }
        continue;
      }
      if (auto taken = shares_.take(item.get(), frame.repeat); !taken) return fail(std::move(taken.error()));
      std::optional<Json> leaf;
      if (auto opened = open(item.get(), leaf); !opened) return fail(std::move(opened.error()));
      if (leaf) attach(stack_.back(), std::move(*leaf));
    }
    return std::move(*done);
  }

  // A scalar sets `leaf`; a container becomes a new frame on the stack.
  ReadResult<void> open(PyObject* obj, std::optional<Json>& leaf) {
    // The exact built-in types first: the checks below call into the host for each value.
    PyTypeObject* type = Py_TYPE(obj);
    if (type == &PyUnicode_Type) return text(obj, leaf);
    if (type == &PyDict_Type) return push_dict(obj);
    if (type == &PyList_Type) return push_sequence(obj);
    if (obj == Py_None) {
      leaf.emplace();
      return {};
    }
    if (PyBool_Check(obj)) {
      leaf.emplace(obj == Py_True);
      return {};
    }
    if (PyLong_Check(obj)) {
      auto number = integer_json(obj);
      if (!number) return fail(std::move(number.error()));
      leaf.emplace(std::move(*number));
      return {};
    }
    if (PyList_Check(obj) || PyTuple_Check(obj)) return push_sequence(obj);
    if (PyDict_Check(obj)) return push_dict(obj);
    if (PyUnicode_Check(obj)) return text(obj, leaf);
    if (PyBytes_Check(obj) || PyByteArray_Check(obj)) {
      if (!bytes_as_text_) return read_error("unsupported type " + type_name(obj));
      return bytes(obj, leaf);
    }
    if (PyFloat_Check(obj)) {
      const double value = PyFloat_AsDouble(obj);
      if (value == -1.0 && PyErr_Occurred()) return fail_pending();
      // A JSON number is finite; NaN and the infinities have no form but null.
      if (std::isfinite(value)) {
        leaf.emplace(value);
      } else {
        leaf.emplace();
      }
      return {};
    }
    if (PyAnySet_Check(obj)) return push(Frame::Shape::Set, obj);
    auto sequence = is_instance_of_abc(obj, "Sequence");
    if (!sequence) return fail(std::move(sequence.error()));
    if (*sequence) return push_sequence(obj);
    auto mapping = is_instance_of_abc(obj, "Mapping");
    if (!mapping) return fail(std::move(mapping.error()));
    if (*mapping) return push(Frame::Shape::Mapping, obj);
    if (Ref fields = Ref::steal(PyObject_GetAttrString(obj, "__dataclass_fields__"))) return push_dataclass(obj, fields);
    if (!discard_ordinary_exception()) return fail_pending();
    return read_error("unsupported type " + type_name(obj));
  }

  ReadResult<void> text(PyObject* obj, std::optional<Json>& leaf) {
    auto text = utf8_text(obj);
    if (!text) return fail(std::move(text.error()));
    leaf.emplace(std::move(*text));
    return {};
  }

  ReadResult<void> push_dict(PyObject* obj) {
    if (auto pushed = push(Frame::Shape::Dict, obj); !pushed) return pushed;
    stack_.back().members.reserve(static_cast<std::size_t>(PyDict_Size(obj)));
    return {};
  }

  ReadResult<void> bytes(PyObject* obj, std::optional<Json>& leaf) {
    const bool is_bytes = PyBytes_Check(obj);
    const char* data = is_bytes ? PyBytes_AsString(obj) : PyByteArray_AsString(obj);
    const Py_ssize_t size = is_bytes ? PyBytes_Size(obj) : PyByteArray_Size(obj);
    if (data == nullptr || size < 0) return fail_pending();
    const std::string_view content(data, static_cast<std::size_t>(size));
    auto valid = is_valid_utf8(content);
    if (!valid) return fail(std::move(valid.error()));
    if (*valid) {
      leaf.emplace(std::string(content));
      return {};
    }
    // Not text: an array of the byte values, which no identifier shape accepts.
    Json::Array items;
    items.reserve(content.size());
    for (unsigned char byte : content) items.emplace_back(static_cast<std::uint64_t>(byte));
    leaf.emplace(std::move(items));
    return {};
  }

  // Opens the frame of a container: watched for nesting, and marked a repeat when its items
  // were converted before, on another path.
  ReadResult<Frame*> enter(Frame::Shape shape, PyObject* obj) {
    if (stack_.size() >= kMaxDepth)
      return read_error("value nested deeper than " + std::to_string(kMaxDepth) + " levels");
    // A container inside itself nests without end, so only deep paths need watching.
    if (stack_.size() >= kUnwatchedDepth && !on_path_.insert(obj).second) return read_error("value contains itself");
    const bool repeat = shares_.is_repeat(obj, stack_.empty() ? shares_.inside_repeat() : stack_.back().repeat);
    Frame& frame = stack_.emplace_back();
    frame.repeat = repeat;
    frame.shape = shape;
    frame.source = Ref::borrow(obj);
    return &frame;
  }

  ReadResult<void> push(Frame::Shape shape, PyObject* obj) {
    auto entered = enter(shape, obj);
    if (!entered) return std::unexpected(std::move(entered.error()));
    Frame& frame = **entered;
    if (shape == Frame::Shape::Set) {
      frame.keys = Ref::steal(PyObject_GetIter(obj));
      if (!frame.keys) return fail_pending();
    } else if (shape == Frame::Shape::Mapping) {
      frame.keys = Ref::steal(PyMapping_Keys(obj));
      if (!frame.keys) return fail_pending();
      frame.values = Ref::steal(PyMapping_Values(obj));
      if (!frame.values) return fail_pending();
      frame.size = PyMapping_Size(obj);
      if (frame.size < 0) return fail_pending();
    }
    return {};
  }

  ReadResult<void> push_sequence(PyObject* obj) {
    auto entered = enter(Frame::Shape::Sequence, obj);
    if (!entered) return std::unexpected(std::move(entered.error()));
    Frame& frame = **entered;
    frame.size = PySequence_Size(obj);
    if (frame.size < 0) return fail_pending();
    frame.array.reserve(trusted_reservation(obj, frame.size));
    return {};
  }

  // A dataclass instance reads as the mapping of its declared fields to the values in __dict__.
  ReadResult<void> push_dataclass(PyObject* obj, const Ref& fields) {
    if (!PyDict_Check(fields.get())) return fail(unexpected_type(fields.get(), "dict"));
    Ref dict = Ref::steal(PyObject_GetAttrString(obj, "__dict__"));
    if (!dict) return fail_pending();
    if (!PyDict_Check(dict.get())) return fail(unexpected_type(dict.get(), "dict"));
    auto entered = enter(Frame::Shape::Mapping, obj);
    if (!entered) return std::unexpected(std::move(entered.error()));
    Frame& frame = **entered;
    frame.keys = Ref::steal(PyDict_Keys(fields.get()));
    if (!frame.keys) return fail_pending();
    frame.size = PyList_Size(frame.keys.get());
    Ref values = Ref::steal(PyList_New(frame.size));
    if (!values) return fail_pending();
    for (Py_ssize_t i = 0; i < frame.size; ++i) {
      PyObject* key = PyList_GetItem(frame.keys.get(), i);
      PyObject* value = PyDict_GetItemWithError(dict.get(), key);
      if (value == nullptr) {
        if (!PyErr_Occurred()) PyErr_SetObject(PyExc_KeyError, key);
        return fail_pending();
      }
      Py_INCREF(value);
      PyList_SetItem(values.get(), i, value);
    }
    frame.values = std::move(values);
    return {};
  }

  // The frame's next item (false when it has none left); for mappings also its key text.
  ReadResult<bool> next_item(Frame& frame, Ref& item) {
    switch (frame.shape) {
      case Frame::Shape::Sequence:
        if (frame.index >= frame.size) return false;
        item = Ref::steal(PySequence_GetItem(frame.source.get(), frame.index++));
        if (!item) return fail_pending();
        return true;
      case Frame::Shape::Set:
        item = Ref::steal(PyIter_Next(frame.keys.get()));
        if (!item) {
          if (PyErr_Occurred()) return fail_pending();
          return false;
        }
        return true;
      case Frame::Shape::Dict: {
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        if (!PyDict_Next(frame.source.get(), &frame.index, &key, &value)) return false;
        Ref held_key = Ref::borrow(key);
        item = Ref::borrow(value);
        return take_key(frame, held_key.get());
      }
      case Frame::Shape::Mapping: {
        if (frame.index >= frame.size) return false;
        Ref key = Ref::borrow(PyList_GetItem(frame.keys.get(), frame.index));
        if (!key) return fail_pending();
        item = Ref::borrow(PyList_GetItem(frame.values.get(), frame.index));
        if (!item) return fail_pending();
        ++frame.index;
        return take_key(frame, key.get());
      }
    }
    return false;
  }

  ReadResult<bool> take_key(Frame& frame, PyObject* key) {
    if (!PyUnicode_Check(key)) return read_error("dict keys must have type str");
    if (auto taken = shares_.take_text(key, frame.repeat); !taken) return fail(std::move(taken.error()));
    auto text = utf8_text(key);
    if (!text) return fail(std::move(text.error()));
    frame.key = std::move(*text);
    return true;
  }

  static Json close(Frame& frame) {
    if (frame.shape == Frame::Shape::Sequence || frame.shape == Frame::Shape::Set) return Json(std::move(frame.array));
    return Json::object(std::move(frame.members));
  }

  static void attach(Frame& frame, Json value) {
    if (frame.shape == Frame::Shape::Sequence || frame.shape == Frame::Shape::Set) {
      frame.array.push_back(std::move(value));
    } else {
      frame.members.emplace_back(std::move(frame.key), std::move(value));
    }
  }

  bool bytes_as_text_;
  ShareBound& shares_;
  std::vector<Frame> stack_;
  std::unordered_set<PyObject*> on_path_;  // containers open on the stack
};

}  // namespace

ReadResult<Json> to_json(PyObject* obj, bool bytes_as_text, ShareBound& shares) {
  return Converter(bytes_as_text, shares).run(obj);
}

namespace {

// What a value's own object takes at most, besides its items: a dict's table grows with its
// members, a list's array with its items.
std::size_t json_object_bytes(const Json& value) noexcept {
  switch (value.kind()) {
    case Json::Kind::Null:
    case Json::Kind::Bool: return 0;
    case Json::Kind::UInt:
    case Json::Kind::Int:
    case Json::Kind::Float: return kIntBytes;
    case Json::Kind::String: return text_bytes(value.as_string());
    case Json::Kind::Array: return 64 + 8 * value.as_array().size();
    case Json::Kind::Object: return 128 + 48 * value.as_object().size();
  }
  return 0;
}

}  // namespace

Ref from_json(const Json& value, ResultBudget& budget) {
  if (!budget.take(json_object_bytes(value))) return {};
  switch (value.kind()) {
    case Json::Kind::Null: return Ref::borrow(Py_None);
    case Json::Kind::Bool: return Ref::borrow(value.as_bool() ? Py_True : Py_False);
    case Json::Kind::UInt: return Ref::steal(PyLong_FromUnsignedLongLong(value.as_uint()));
    case Json::Kind::Int: return Ref::steal(PyLong_FromLongLong(value.as_int()));
    case Json::Kind::Float: return Ref::steal(PyFloat_FromDouble(value.as_float()));
    case Json::Kind::String: {
      const std::string& text = value.as_string();
      return Ref::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    }
    case Json::Kind::Array:
      // Our own answers only, a handful of levels deep: recursion is bounded here.
      return list_of(value.as_array(), [&](const Json& item) { return from_json(item, budget); });
    case Json::Kind::Object: {
      Ref dict = Ref::steal(PyDict_New());
      if (!dict) return {};
      for (const Json::Member& member : value.as_object()) {
        Ref item = from_json(member.second, budget);
        if (!item) return {};
        if (PyDict_SetItemString(dict.get(), member.first.c_str(), item.get()) != 0) return {};
      }
      return dict;
    }
  }
  return {};
}

Json impact_to_json(const query::ImpactResult& result) {
  Json::Array steps;
  steps.reserve(result.steps.size());
  for (const query::ImpactStep& step : result.steps) {
    const graph::Edge& edge = step.via;
    Json::Object occ;
    occ.emplace_back("byte", Json(std::uint64_t{edge.occ.byte}));
    occ.emplace_back("col", Json(std::uint64_t{edge.occ.col}));
    occ.emplace_back("file", Json(edge.occ.file));
    occ.emplace_back("line", Json(std::uint64_t{edge.occ.line}));
    Json via = Json::object({});
    via.put("confidence", graph::confidence_to_json(edge.confidence));
    graph::put_symbol_id_json(via, "from", edge.from);
    via.put("occ", Json::object(std::move(occ)));
    via.put("provenance", Json(std::string(graph::name_of(edge.provenance))));
    via.put("role", Json(std::string(graph::name_of(edge.role))));
    graph::put_symbol_id_json(via, "to", edge.to);

    Json::Object row;
    row.emplace_back("depth", Json(std::uint64_t{step.depth}));
    row.emplace_back("parent", graph::symbol_id_to_json(step.parent));
    row.emplace_back("path_confidence", graph::confidence_to_json(step.path_confidence));
    row.emplace_back("symbol", graph::symbol_id_to_json(step.symbol));
    row.emplace_back("via", std::move(via));
    steps.push_back(Json::object(std::move(row)));
  }
  Json::Object answer;
  answer.emplace_back("steps", Json(std::move(steps)));
  answer.emplace_back("truncated", Json(result.truncated));
  return Json::object(std::move(answer));
}

}  // namespace vornik::py
