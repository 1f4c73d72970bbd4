// Reading per-file facts, query-binding rules and identifiers from Python objects. Records come
// from a dataclass instance or a mapping, lists from a sequence or else a set; values are read as
// their keys are met, and absent required fields are reported after the last entry.
#include <algorithm>
#include <array>
#include <bitset>
#include <initializer_list>
#include <limits>

#include "convert.hpp"
#include "graph/json_id.hpp"
#include "graph/record_fields.hpp"
#include "reservation.hpp"
#include "utf8_copy.hpp"

namespace vornik::py {

namespace {

using graph::read_error;
using Unit = std::expected<void, ReadError>;

// --- shapes -------------------------------------------------------------------------------

ReadResult<bool> is_mapping(PyObject* obj) {
  // A dict or any dict subclass answers at once, without calling into the host. Any other object
  // goes to the Mapping check, and that check's failure becomes the result's error.
  if (PyDict_Check(obj)) return true;
  return is_instance_of_abc(obj, "Mapping");
}

// A list or tuple, subclasses included, answers at once. Anything else is decided by the Sequence
// check, whose failure is passed on.
ReadResult<bool> is_sequence(PyObject* obj) {
  if (PyList_Check(obj) || PyTuple_Check(obj)) return true;
  return is_instance_of_abc(obj, "Sequence");
}

// A null data pointer means the conversion raised, and that pending Python error becomes the
// result's error. The view borrows `data`, so each caller copies it or uses it at once rather than
// keeping it past the current step.
ReadResult<std::string_view> utf8_of(PyObject* text) {
  Py_ssize_t size = 0;
  const char* data = utf8_and_size(text, &size);
  if (data == nullptr) return fail_pending();
  return std::string_view(data, static_cast<std::size_t>(size));
}

// --- scalar values ------------------------------------------------------------------------

ReadResult<std::string> read_text(PyObject* obj) {
  // The type check comes first, so a non-str value yields an unexpected_type error naming "str"
  // rather than a conversion attempt.
  if (!PyUnicode_Check(obj)) return fail(unexpected_type(obj, "str"));
  auto text = utf8_of(obj);
  if (!text) return fail(std::move(text.error()));
  return std::string(*text);
}

// A record's file, checked as read_text checks it; the records of one file, read one after
// another, share one copy of its path.
ReadResult<graph::SharedText> read_file_text(PyObject* obj) {
  // The view goes straight to shared_last with no Python code run in between. A following record
  // whose path has the same text can then reuse the copy.
  if (!PyUnicode_Check(obj)) return fail(unexpected_type(obj, "str"));
  auto text = utf8_of(obj);
  if (!text) return fail(std::move(text.error()));
  return graph::shared_last(*text);
}

ReadResult<std::optional<std::string>> read_optional_text(PyObject* obj) {
  // Only None means absent. Any other non-str value fails in read_text.
  if (obj == Py_None) return std::optional<std::string>();
  auto text = read_text(obj);
  if (!text) return fail(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

// An int, or the result of the object's __index__.
ReadResult<Ref> integer_of(PyObject* obj) {
  // int and its subclasses pass through borrowed, so True reads as 1. Other objects go through
  // PyNumber_Index, which calls __index__ and raises TypeError when there is none.
  if (PyLong_Check(obj)) return Ref::borrow(obj);
  Ref index = Ref::steal(PyNumber_Index(obj));
  if (!index) return fail_pending();
  return index;
}

ReadResult<std::uint32_t> read_u32(PyObject* obj) {
  auto integer = integer_of(obj);
  if (!integer) return fail(std::move(integer.error()));
  // PyLong_AsLongLong raises OverflowError outside the long long range. A genuine -1 comes back
  // with no error pending and then fails the range test below. Example: 4294967295 passes, while
  // 4294967296 and -1 both get the range error text.
  const long long value = PyLong_AsLongLong(integer->get());
  if (value == -1 && PyErr_Occurred()) return fail_pending();
  if (value < 0 || value > std::numeric_limits<std::uint32_t>::max())
    return read_error("OverflowError: out of range integral type conversion attempted");
  return static_cast<std::uint32_t>(value);
}

ReadResult<std::uint64_t> read_u64(PyObject* obj) {
  auto integer = integer_of(obj);
  if (!integer) return fail(std::move(integer.error()));
  // PyLong_AsUnsignedLongLong raises for negative values and values above 2^64-1. The value 2^64-1
  // itself returns all ones with no error, which is why PyErr_Occurred must separate the two
  // cases.
  const unsigned long long value = PyLong_AsUnsignedLongLong(integer->get());
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return fail_pending();
  return static_cast<std::uint64_t>(value);
}

ReadResult<std::optional<std::uint64_t>> read_optional_u64(PyObject* obj) {
  // None gives an empty optional; any other value must read as a u64.
  if (obj == Py_None) return std::optional<std::uint64_t>();
  auto value = read_u64(obj);
  if (!value) return fail(std::move(value.error()));
  return std::optional<std::uint64_t>(*value);
}

ReadResult<bool> read_truth(PyObject* obj) {
  // Truthiness, not type: 0, "" and empty containers read false, and "x" or 5 read true. A
  // __bool__ or __len__ that raises gives -1, and the read fails.
  const int truth = PyObject_IsTrue(obj);
  if (truth < 0) return fail_pending();
  return truth == 1;
}

// --- records and lists --------------------------------------------------------------------

// Visits a record's entries in order: a dataclass instance by its declared fields, else a
// mapping by keys() paired with values(), as many as len() says.
template <class Visit>
Unit for_each_entry(PyObject* obj, ShareBound& shares, Visit&& visit) {
  // Every value goes through entries.take before it is visited. A failing take ends the walk with
  // that error, so the ShareBound sees this record's values in visit order.
  ShareBound::Visit entries(shares, obj);
  // A plain dict has no such attribute (its type cannot be changed): no failed lookup to pay for.
  Ref fields = PyDict_CheckExact(obj) ? Ref() : Ref::steal(PyObject_GetAttrString(obj, "__dataclass_fields__"));
  // Dataclass path: keys come in the order of the fields dict, and values are looked up in the
  // instance __dict__ rather than by attribute access.
  if (fields) {
    if (!PyDict_Check(fields.get())) return fail(unexpected_type(fields.get(), "dict"));
    Ref dict = Ref::steal(PyObject_GetAttrString(obj, "__dict__"));
    if (!dict) return fail_pending();
    if (!PyDict_Check(dict.get())) return fail(unexpected_type(dict.get(), "dict"));
    Ref keys = Ref::steal(PyDict_Keys(fields.get()));
    if (!keys) return fail_pending();
    // keys is a fresh list owned here, so its size cannot change while visit runs the caller's
    // code.
    const Py_ssize_t count = PyList_Size(keys.get());
    for (Py_ssize_t i = 0; i < count; ++i) {
      // Held by a Ref because visit may run code that drops other references to the list's items.
      Ref key = Ref::borrow(PyList_GetItem(keys.get(), i));
      if (!key) return fail_pending();
      // A borrowed result, null with no error pending when the field is absent from __dict__. A
      // KeyError naming the field is then raised so the failure carries a Python error.
      Ref value = Ref::borrow(PyDict_GetItemWithError(dict.get(), key.get()));
      if (!value) {
        if (!PyErr_Occurred()) PyErr_SetObject(PyExc_KeyError, key.get());
        return fail_pending();
      }
      if (Unit taken = entries.take(value.get()); !taken) return taken;
      if (Unit done = visit(key.get(), value.get()); !done) return done;
    }
    return {};
  }
  // Any failure of the lookup means: not a dataclass instance. An interrupt ends the read.
  if (!PyDict_CheckExact(obj) && !discard_ordinary_exception()) return fail_pending();

  // A plain dict is walked in place; PyDict_Next advances pos itself and hands out borrowed key
  // and value.
  if (PyDict_CheckExact(obj)) {
    Py_ssize_t pos = 0;
    PyObject* raw_key = nullptr;
    PyObject* raw_value = nullptr;
    while (PyDict_Next(obj, &pos, &raw_key, &raw_value)) {
      // Held while read: reading may run the caller's code, which may change the dict.
      Ref key = Ref::borrow(raw_key);
      Ref value = Ref::borrow(raw_value);
      if (Unit taken = entries.take(value.get()); !taken) return taken;
      if (Unit done = visit(key.get(), value.get()); !done) return done;
    }
    return {};
  }
  // Past the dict and dataclass cases the object must be a Mapping; otherwise the error names
  // "Mapping".
  auto mapping = is_mapping(obj);
  if (!mapping) return fail(std::move(mapping.error()));
  if (!*mapping) return fail(unexpected_type(obj, "Mapping"));
  // keys() and values() are each taken once as lists, and the i-th key is paired with the i-th
  // value.
  Ref keys = Ref::steal(PyMapping_Keys(obj));
  if (!keys) return fail_pending();
  Ref values = Ref::steal(PyMapping_Values(obj));
  if (!values) return fail_pending();
  // When len() is smaller than the lists, the trailing entries are never visited. Example: keys()
  // gives three names and len() says 2, so the third is not read.
  const Py_ssize_t count = PyMapping_Size(obj);
  if (count < 0) return fail_pending();
  for (Py_ssize_t i = 0; i < count; ++i) {
    // len() may promise more entries than keys() gave: the list's IndexError is the error.
    Ref key = Ref::borrow(PyList_GetItem(keys.get(), i));
    if (!key) return fail_pending();
    Ref value = Ref::borrow(PyList_GetItem(values.get(), i));
    if (!value) return fail_pending();
    if (Unit taken = entries.take(value.get()); !taken) return taken;
    if (Unit done = visit(key.get(), value.get()); !done) return done;
  }
  return {};
}

// Reads a record: each entry whose key names a field of `fields` goes to read_field(field, value)
// at once; then the first required field not met, in the table's order, is missing.
template <class Field, std::size_t N, class ReadField>
Unit read_record(PyObject* obj, ShareBound& shares, const graph::FieldTable<Field, N>& fields, ReadField&& read_field) {
  // One bit per position in the field table, set when that field's key is met.
  std::bitset<N> seen;
  Unit entries = for_each_entry(obj, shares, [&](PyObject* key, PyObject* value) -> Unit {
    // Every key must be a str, even one that names no field.
    if (!PyUnicode_Check(key)) return read_error("dict keys must have type str");
    auto text = utf8_of(key);
    if (!text) return fail(std::move(text.error()));
    const std::optional<std::size_t> at = fields.find(*text);
    // Keys naming no field are skipped without reading their value.
    if (!at) return {};
    // A dict cannot repeat a key, but a mapping whose keys() lists a name twice is refused here.
    if (seen.test(*at)) return read_error("duplicate field `" + std::string(fields.names[*at]) + "`");
    seen.set(*at);
    // A failing read_field ends the walk at once, so later entries are not read and the
    // missing-field check is not reached.
    return read_field(fields.field(*at), value);
  });
  if (!entries) return entries;
  // Checked in table order after all entries. Example: if fields 0 and 2 are required and both
  // absent, the error names field 0.
  for (std::size_t i = 0; i < N; ++i)
    if (fields.required[i] && !seen.test(i)) return read_error("missing field `" + std::string(fields.names[i]) + "`");
  return {};
}

// A list: a list, tuple or other Sequence by index (length taken once), else a set in iteration order.
template <class T, class ReadItem>
ReadResult<std::vector<T>> read_list(PyObject* obj, ShareBound& shares, ReadItem&& read_item) {
  // Items are appended in visit order. Each goes through elements.take before read_item, and the
  // first failure of either ends the read.
  std::vector<T> items;
  ShareBound::Visit elements(shares, obj);
  const auto take = [&](PyObject* item) -> Unit {
    if (Unit taken = elements.take(item); !taken) return taken;
    auto read = read_item(item, shares);
    if (!read) return fail(std::move(read.error()));
    items.push_back(std::move(*read));
    return {};
  };
  auto sequence = is_sequence(obj);
  if (!sequence) return fail(std::move(sequence.error()));
  // The length is read once. If the sequence shrinks while items are read, PySequence_GetItem
  // raises IndexError and the read fails.
  if (*sequence) {
    const Py_ssize_t count = PySequence_Size(obj);
    if (count < 0) return fail_pending();
    // The reservation size is whatever trusted_reservation allows for this object and count, not
    // count itself.
    items.reserve(trusted_reservation(obj, count));
    for (Py_ssize_t i = 0; i < count; ++i) {
      Ref item = Ref::steal(PySequence_GetItem(obj, i));
      if (!item) return fail_pending();
      if (Unit done = take(item.get()); !done) return fail(std::move(done.error()));
    }
    return items;
  }
  // After sequences only set and frozenset (and their subclasses) are accepted. A dict or
  // generator gets the "Sequence" type error.
  if (!PyAnySet_Check(obj)) return fail(unexpected_type(obj, "Sequence"));
  Ref iterator = Ref::steal(PyObject_GetIter(obj));
  if (!iterator) return fail_pending();
  // PyIter_Next returns null both at the end and on error. PyErr_Occurred after the loop tells the
  // two apart.
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    if (Unit done = take(item.get()); !done) return fail(std::move(done.error()));
  }
  if (PyErr_Occurred()) return fail_pending();
  return items;
}

// An identifier in any of its shapes: the value converted whole, then read as a JSON value.
ReadResult<graph::SymbolId> read_symbol_id(PyObject* obj, ShareBound& shares) {
  // With bytes_as_text, bytes that decode as UTF-8 become strings and other bytes become arrays of
  // their values. read_symbol_id_json then decides which identifier shape the JSON value has.
  auto neutral = to_json(obj, /*bytes_as_text=*/true, shares);
  if (!neutral) return fail(std::move(neutral.error()));
  return graph::read_symbol_id_json(std::move(*neutral));
}

// --- enumerations -------------------------------------------------------------------------

// An enumeration value read by name (`names` in the order of the enumerators of `Kind`): the
// variant and, in the one-key mapping form, the value under the key. `with_data` lists the
// variants that carry a value.
template <class Kind>
struct Tag {
  // Index into `names` cast to the enumeration.
  Kind kind;
  Ref payload;  // null in the string form
};

// "Main" gives a Tag with no payload; {"HttpRoute": "/x"} gives one carrying "/x". A variant
// outside with_data still accepts the one-key form, and its payload is kept in the Tag.
template <class Kind, std::size_t N>
ReadResult<Tag<Kind>> read_tag(PyObject* obj, const std::array<std::string_view, N>& names,
                               std::initializer_list<Kind> with_data = {}) {
  const auto variant = [&](std::string_view name, Ref payload) -> ReadResult<Tag<Kind>> {
    for (std::size_t i = 0; i < N; ++i) {
      if (names[i] != name) continue;
      const Kind kind = static_cast<Kind>(i);
      // A variant listed in with_data was given as a bare string, so it has no value to read.
      if (!payload && std::ranges::find(with_data, kind) != with_data.end())
        return read_error("invalid type: unit variant, expected newtype variant");
      return Tag<Kind>{kind, std::move(payload)};
    }
    // No name in `names` matched; the error text is built from the name and the full list.
    return read_error(graph::unknown_variant_text(name, names));
  };
  if (PyUnicode_Check(obj)) {
    auto name = utf8_of(obj);
    if (!name) return fail(std::move(name.error()));
    return variant(*name, Ref());
  }
  auto mapping = is_mapping(obj);
  if (!mapping) return fail(std::move(mapping.error()));
  if (!*mapping) return read_error("expected either a str or dict for enum");
  // The size is checked before keys() is called, so an empty or two-key mapping fails without
  // building the list.
  const Py_ssize_t size = PyMapping_Size(obj);
  if (size < 0) return fail_pending();
  if (size != 1) return read_error("expected tagged enum dict to have exactly 1 key");
  Ref keys = Ref::steal(PyMapping_Keys(obj));
  if (!keys) return fail_pending();
  // The single key comes from keys(). Its value is then fetched by obj[key] rather than by
  // values().
  Ref key = Ref::borrow(PyList_GetItem(keys.get(), 0));
  if (!key) return fail_pending();
  if (!PyUnicode_Check(key.get())) return read_error("dict keys must have type str");
  Ref payload = Ref::steal(PyObject_GetItem(obj, key.get()));
  if (!payload) return fail_pending();
  auto name = utf8_of(key.get());
  if (!name) return fail(std::move(name.error()));
  return variant(*name, std::move(payload));
}

template <class E>
ReadResult<E> read_unit_enum(PyObject* obj) {
  // No with_data is passed, so every name is accepted in either form. Only the kind is returned,
  // and any payload is dropped.
  auto tag = read_tag<E>(obj, graph::variant_names<E>());
  if (!tag) return fail(std::move(tag.error()));
  return tag->kind;
}

ReadResult<graph::EntryPoint> read_entry_point(PyObject* obj, ShareBound&) {
  using Kind = graph::EntryPoint::Kind;
  // HttpRoute must carry a str route; Main takes nothing, and a payload given to it is ignored.
  auto tag = read_tag(obj, graph::kEntryPointNames, {Kind::HttpRoute});
  if (!tag) return fail(std::move(tag.error()));
  switch (tag->kind) {
    case Kind::Main: return graph::EntryPoint::main();
    case Kind::HttpRoute: {
      auto route = read_text(tag->payload.get());
      if (!route) return fail(std::move(route.error()));
      return graph::EntryPoint::http_route(std::move(*route));
    }
  }
  return read_error("unknown entry point");
}

ReadResult<graph::BindingTarget> read_binding_target(PyObject* obj, ShareBound& shares) {
  using Kind = graph::BindingTarget::Kind;
  // The Def payload is read as an identifier using the same ShareBound as the enclosing record.
  auto tag = read_tag(obj, graph::kBindingTargetNames, {Kind::Import, Kind::Def});
  if (!tag) return fail(std::move(tag.error()));
  switch (tag->kind) {
    case Kind::Local: return graph::BindingTarget::local();
    case Kind::Import: {
      auto path = read_text(tag->payload.get());
      if (!path) return fail(std::move(path.error()));
      return graph::BindingTarget::import(std::move(*path));
    }
    case Kind::Def: {
      auto id = read_symbol_id(tag->payload.get(), shares);
      if (!id) return fail(std::move(id.error()));
      return graph::BindingTarget::definition(std::move(*id));
    }
  }
  return read_error("unknown binding target");
}

ReadResult<std::optional<graph::TypeRefContext>> read_type_ref_context(PyObject* obj) {
  // None means no context; otherwise a unit variant of TypeRefContext by name.
  if (obj == Py_None) return std::optional<graph::TypeRefContext>();
  auto context = read_unit_enum<graph::TypeRefContext>(obj);
  if (!context) return fail(std::move(context.error()));
  return std::optional<graph::TypeRefContext>(*context);
}

// --- records ------------------------------------------------------------------------------

template <class T, class U>
Unit store(T& field, ReadResult<U> read) {
  // The field is assigned only on success. On failure it keeps its earlier value, and the error
  // ends read_record's walk.
  if (!read) return fail(std::move(read.error()));
  field = std::move(*read);
  return {};
}

ReadResult<graph::ByteSpan> read_byte_span(PyObject* obj, ShareBound& shares) {
  using graph::ByteSpanField;
  // Fields not met keep the ByteSpan's defaults until the required check runs.
  graph::ByteSpan span;
  Unit read = read_record(obj, shares, graph::kByteSpanFields, [&](ByteSpanField field, PyObject* value) -> Unit {
    switch (field) {
      case ByteSpanField::Start: return store(span.start, read_u64(value));
      case ByteSpanField::End: return store(span.end, read_u64(value));
    }
    return graph::unknown_field();
  });
  if (!read) return fail(std::move(read.error()));
  return span;
}

ReadResult<graph::Symbol> read_symbol(PyObject* obj, ShareBound& shares) {
  using graph::SymbolField;
  graph::Symbol symbol;
  Unit read = read_record(obj, shares, graph::kSymbolFields, [&](SymbolField field, PyObject* value) -> Unit {
    switch (field) {
      // An identifier in any shape, converted to JSON first by read_symbol_id.
      case SymbolField::Id: return store(symbol.id, read_symbol_id(value, shares));
      case SymbolField::Name: return store(symbol.name, read_text(value));
      case SymbolField::Kind: return store(symbol.kind, read_unit_enum<graph::SymbolKind>(value));
      case SymbolField::Visibility: return store(symbol.visibility, read_unit_enum<graph::Visibility>(value));
      case SymbolField::EntryPoints:
        return store(symbol.entry_points, read_list<graph::EntryPoint>(value, shares, read_entry_point));
      // Read through read_file_text, so consecutive symbols of one file share the path copy.
      case SymbolField::File: return store(symbol.file, read_file_text(value));
      case SymbolField::Line: return store(symbol.line, read_u32(value));
      case SymbolField::Span: return store(symbol.span, read_byte_span(value, shares));
      case SymbolField::Signature: return store(symbol.signature, read_text(value));
    }
    return graph::unknown_field();
  });
  if (!read) return fail(std::move(read.error()));
  return symbol;
}

ReadResult<graph::Scope> read_scope(PyObject* obj, ShareBound& shares) {
  using graph::ScopeField;
  graph::Scope scope;
  Unit read = read_record(obj, shares, graph::kScopeFields, [&](ScopeField field, PyObject* value) -> Unit {
    switch (field) {
      // None means the scope has no parent.
      case ScopeField::Parent: return store(scope.parent, read_optional_u64(value));
      case ScopeField::Span: return store(scope.span, read_byte_span(value, shares));
      case ScopeField::Kind: return store(scope.kind, read_unit_enum<graph::ScopeKind>(value));
    }
    return graph::unknown_field();
  });
  if (!read) return fail(std::move(read.error()));
  return scope;
}

ReadResult<graph::Occurrence> read_occurrence(PyObject* obj, ShareBound& shares) {
  using graph::OccurrenceField;
  graph::Occurrence occ;
  Unit read = read_record(obj, shares, graph::kOccurrenceFields, [&](OccurrenceField field, PyObject* value) -> Unit {
    switch (field) {
      // The occurrence's path is shared in the same way as a symbol's.
      case OccurrenceField::File: return store(occ.file, read_file_text(value));
      case OccurrenceField::Line: return store(occ.line, read_u32(value));
      case OccurrenceField::Col: return store(occ.col, read_u32(value));
      case OccurrenceField::Byte: return store(occ.byte, read_u64(value));
    }
    return graph::unknown_field();
  });
  if (!read) return fail(std::move(read.error()));
  return occ;
}

ReadResult<graph::Reference> read_reference(PyObject* obj, ShareBound& shares) {
  using graph::ReferenceField;
  graph::Reference ref;
  Unit read = read_record(obj, shares, graph::kReferenceFields, [&](ReferenceField field, PyObject* value) -> Unit {
    switch (field) {
      case ReferenceField::Name: return store(ref.name, read_text(value));
      case ReferenceField::Occ: return store(ref.occ, read_occurrence(value, shares));
      case ReferenceField::Role: return store(ref.role, read_unit_enum<graph::RefRole>(value));
      case ReferenceField::SourceModule: return store(ref.source_module, read_optional_text(value));
      case ReferenceField::FromPath: return store(ref.from_path, read_optional_text(value));
      case ReferenceField::ImportedName: return store(ref.imported_name, read_optional_text(value));
      // Read by truthiness, so any object is accepted; the same holds for cross_artifact and
      // self_receiver.
      case ReferenceField::IsReexport: return store(ref.is_reexport, read_truth(value));
      case ReferenceField::Qualifier: return store(ref.qualifier, read_optional_text(value));
      case ReferenceField::Scope: return store(ref.scope, read_optional_u64(value));
      case ReferenceField::TypeRefCtx: return store(ref.type_ref_ctx, read_type_ref_context(value));
      case ReferenceField::CrossArtifact: return store(ref.cross_artifact, read_truth(value));
      case ReferenceField::SelfReceiver: return store(ref.self_receiver, read_truth(value));
    }
    return graph::unknown_field();
  });
  if (!read) return fail(std::move(read.error()));
  return ref;
}

ReadResult<graph::Binding> read_binding(PyObject* obj, ShareBound& shares) {
  using graph::BindingField;
  graph::Binding binding;
  Unit read = read_record(obj, shares, graph::kBindingFields, [&](BindingField field, PyObject* value) -> Unit {
    switch (field) {
      // scope and intro are plain u64 here, while a reference's scope allows None.
      case BindingField::Scope: return store(binding.scope, read_u64(value));
      case BindingField::Name: return store(binding.name, read_text(value));
      case BindingField::Intro: return store(binding.intro, read_u64(value));
      case BindingField::Kind: return store(binding.kind, read_unit_enum<graph::BindingKind>(value));
      case BindingField::Target: return store(binding.target, read_binding_target(value, shares));
      case BindingField::TypeName: return store(binding.type_name, read_optional_text(value));
    }
    return graph::unknown_field();
  });
  if (!read) return fail(std::move(read.error()));
  return binding;
}

ReadResult<graph::FfiExport> read_ffi_export(PyObject* obj, ShareBound& shares) {
  using graph::FfiExportField;
  graph::FfiExport ffi;
  Unit read = read_record(obj, shares, graph::kFfiExportFields, [&](FfiExportField field, PyObject* value) -> Unit {
    switch (field) {
      case FfiExportField::Symbol: return store(ffi.symbol, read_symbol_id(value, shares));
      case FfiExportField::Abi: return store(ffi.abi, read_unit_enum<graph::FfiAbi>(value));
      case FfiExportField::ExportName: return store(ffi.export_name, read_text(value));
    }
    return graph::unknown_field();
  });
  if (!read) return fail(std::move(read.error()));
  return ffi;
}

// The keys a rule record may carry, mapped to their positions through field_table.
enum class RuleField : std::uint8_t { Lang, Construct, SqlArg };
constexpr auto kRuleFields = graph::field_table<RuleField>({
    {RuleField::Lang, "lang"},
    {RuleField::Construct, "construct"},
    {RuleField::SqlArg, "sql_arg"},
});

// Each key read goes straight into the RawRule; keys not in kRuleFields are ignored.
ReadResult<RawRule> read_rule(PyObject* obj, ShareBound& shares) {
  RawRule rule;
  Unit read = read_record(obj, shares, kRuleFields, [&](RuleField field, PyObject* value) -> Unit {
    switch (field) {
      case RuleField::Lang: return store(rule.lang, read_text(value));
      case RuleField::Construct: return store(rule.construct, read_text(value));
      case RuleField::SqlArg: return store(rule.sql_arg, read_u64(value));
    }
    return graph::unknown_field();
  });
  if (!read) return fail(std::move(read.error()));
  return rule;
}

// Its nested lists are read with the same ShareBound as the record. Here the file is a plain
// read_text copy, not a shared one.
ReadResult<graph::FileFacts> read_file_facts(PyObject* obj, ShareBound& shares) {
  using graph::FileFactsField;
  graph::FileFacts facts;
  Unit read = read_record(obj, shares, graph::kFileFactsFields, [&](FileFactsField field, PyObject* value) -> Unit {
    switch (field) {
      case FileFactsField::File: return store(facts.file, read_text(value));
      case FileFactsField::Lang: return store(facts.lang, read_text(value));
      case FileFactsField::Symbols: return store(facts.symbols, read_list<graph::Symbol>(value, shares, read_symbol));
      case FileFactsField::References:
        return store(facts.references, read_list<graph::Reference>(value, shares, read_reference));
      case FileFactsField::Scopes: return store(facts.scopes, read_list<graph::Scope>(value, shares, read_scope));
      case FileFactsField::Bindings:
        return store(facts.bindings, read_list<graph::Binding>(value, shares, read_binding));
      case FileFactsField::FfiExports:
        return store(facts.ffi_exports, read_list<graph::FfiExport>(value, shares, read_ffi_export));
    }
    return graph::unknown_field();
  });
  if (!read) return fail(std::move(read.error()));
  return facts;
}

}  // namespace

// Each call makes a fresh ShareBound, used by every nested read of this call only.
ReadResult<std::vector<graph::FileFacts>> read_files(PyObject* files) {
  ShareBound shares;
  return read_list<graph::FileFacts>(files, shares, read_file_facts);
}

// Each call uses a fresh ShareBound, as read_files does.
ReadResult<std::vector<RawRule>> read_custom_rules(PyObject* rules) {
  ShareBound shares;
  return read_list<RawRule>(rules, shares, read_rule);
}

// With two arguments the call below resolves to the namespace-local overload, using a fresh
// ShareBound.
ReadResult<graph::SymbolId> read_symbol_id(PyObject* obj) {
  ShareBound shares;
  return read_symbol_id(obj, shares);
}

}  // namespace vornik::py
