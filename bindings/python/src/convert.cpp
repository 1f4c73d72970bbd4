// The error table, the texts shown for caller values, and the conversion of plain arguments.
#include "convert.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "symbol/descriptor.hpp"
#include "utf8_copy.hpp"

namespace vornik::py {

// --- errors -------------------------------------------------------------------------------

Ref raise_value_error(std::string_view text) {
  // Builds the message as a Python str from UTF-8; when that fails, the interpreter's own error
  // (MemoryError, or UnicodeDecodeError for bytes that are not UTF-8) is left set instead. The
  // empty Ref lets callers write `return raise_value_error(...)` as their failure result.
  Ref message = Ref::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  if (message) PyErr_SetObject(PyExc_ValueError, message.get());
  return {};
}

Ref raise(const VornikError& error) { return raise_value_error(error.text()); }
Ref raise(const query::QueryError& error) { return raise_value_error(error.text()); }
Ref raise(const ReadError& error) {
  if (is_interrupt_pending()) return {};  // the read ended on it: it leaves as raised
  return raise_value_error(error.message);
}

// Anything pending that is not an Exception counts here, including the internal fault type made
// below, since it derives from BaseException; so such a fault is also never discarded or turned
// into a read error.
bool is_interrupt_pending() { return PyErr_Occurred() != nullptr && !PyErr_ExceptionMatches(PyExc_Exception); }

// Also true when nothing is pending, since clearing then does nothing.
bool discard_ordinary_exception() {
  if (is_interrupt_pending()) return false;
  PyErr_Clear();
  return true;
}

void raise_internal_fault(std::string_view what) noexcept {
  // Made once per process, like the GraphIndex type; derived from BaseException so that a
  // caller's `except Exception` does not swallow a broken invariant.
  static PyObject* fault_type = PyErr_NewException("vornik.InternalFault", PyExc_BaseException, nullptr);
  if (fault_type == nullptr) return;  // the creation's own error stays set
  // A fixed buffer: nothing here may throw, and the fault may be that memory ran out.
  char message[512];
  // At most 400 bytes of `what` are shown, so the 26-byte prefix and the text always fit the
  // 512-byte buffer; `%.*s` copies only that many bytes and needs no terminator in `what`. A
  // 1000-byte what() shows its first 400 bytes.
  const int shown = static_cast<int>(std::min<std::size_t>(what.size(), 400));
  std::snprintf(message, sizeof(message), "internal fault in vornik: %.*s", shown, what.data());
  PyErr_SetString(fault_type, message);
}

PyObject* raise_out_of_memory() noexcept {
  PyErr_SetString(PyExc_MemoryError, "out of memory in vornik");
  return nullptr;
}

void raise_caught_exception() noexcept {
  try {
    // Rethrows the exception being handled, so this must be called inside a catch block: with no
    // active exception, `throw;` calls std::terminate.
    throw;
  } catch (const std::bad_alloc&) {
    // The unwinding freed what the call held, so the message's str can mostly be made; when it
    // cannot, that failure leaves the interpreter's own MemoryError set.
    raise_out_of_memory();
  } catch (const std::exception& e) {
    raise_internal_fault(e.what());
  } catch (...) {
    raise_internal_fault("unknown C++ exception");
  }
}

// --- texts --------------------------------------------------------------------------------

std::string type_name(PyObject* obj) {
  // On failure of the name lookup or its encoding the error is cleared and "?" stands in, so a
  // message about another error can still be built.
  Ref name = Ref::steal(PyType_GetQualName(Py_TYPE(obj)));
  Py_ssize_t size = 0;
  const char* text = name ? PyUnicode_AsUTF8AndSize(name.get(), &size) : nullptr;
  if (text == nullptr) {
    PyErr_Clear();
    return "?";
  }
  return std::string(text, static_cast<std::size_t>(size));
}

std::string type_mismatch_text(PyObject* obj, std::string_view expected) {
  std::string text;
  // None is shown by its value: "'None' is not an instance of 'str'", where 3 gives "'int' object
  // is not an instance of 'str'".
  if (obj == Py_None) {
    text = "'None' is not an instance of '";
  } else {
    text = "'" + type_name(obj) + "' object is not an instance of '";
  }
  text.append(expected);
  text.push_back('\'');
  return text;
}

ReadError unexpected_type(PyObject* obj, std::string_view expected) {
  return ReadError{"unexpected type: " + type_mismatch_text(obj, expected)};
}

namespace {

// str() of an exception as UTF-8; a text with lone surrogates gets them replaced.
std::optional<std::string> exception_str(PyObject* value) {
  // str() can itself raise (a __str__ that fails); then nullopt with that error pending. The
  // "replace" handler turns lone surrogates into '?' rather than failing the encode.
  Ref text = Ref::steal(PyObject_Str(value));
  if (!text) return std::nullopt;
  Ref bytes = Ref::steal(PyUnicode_AsEncodedString(text.get(), "utf-8", "replace"));
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (!bytes || PyBytes_AsStringAndSize(bytes.get(), &data, &size) != 0) return std::nullopt;
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

// Normalizing makes `value` an exception instance even when the error was set as a class or with
// raw arguments, so callers can read its type and call its methods.
PendingException PendingException::take() noexcept {
  PyObject* raw_type = nullptr;
  PyObject* raw_value = nullptr;
  PyObject* raw_traceback = nullptr;
  PyErr_Fetch(&raw_type, &raw_value, &raw_traceback);
  PyErr_NormalizeException(&raw_type, &raw_value, &raw_traceback);
  return {Ref::steal(raw_type), Ref::steal(raw_value), Ref::steal(raw_traceback)};
}

ReadError pending_error() {
  // Never shown: raise() lets the interrupt itself through.
  if (is_interrupt_pending()) return ReadError{"interrupted"};
  // The interrupt test must come before take(): taking would remove the exception, and leaving it
  // pending is what lets raise() pass it through. For a pending ValueError("bad") the result reads
  // "ValueError: bad".
  const PendingException pending = PendingException::take();
  if (!pending.value) return ReadError{"unknown error"};
  std::string message = type_name(pending.value.get()) + ": ";
  std::optional<std::string> text = exception_str(pending.value.get());
  if (!text) {
    // str() failed and set a new error: an ordinary one is dropped and the fixed text used; an
    // interrupt stays pending and is reported as "interrupted".
    if (!discard_ordinary_exception()) return ReadError{"interrupted"};
    message.append("<exception str() failed>");
  } else {
    message.append(*text);
  }
  return ReadError{std::move(message)};
}

std::string quoted(std::string_view text) { return symbol::debug_quoted(text); }

ReadResult<bool> is_instance_of_abc(PyObject* obj, const char* abc_name) {
  // Looks the module up on every call; the result of PyObject_IsInstance is 1, 0, or -1 with an
  // error, which becomes the read error.
  Ref module = Ref::steal(PyImport_ImportModule("collections.abc"));
  if (!module) return fail_pending();
  Ref abc = Ref::steal(PyObject_GetAttrString(module.get(), abc_name));
  if (!abc) return fail_pending();
  const int found = PyObject_IsInstance(obj, abc.get());
  if (found < 0) return fail_pending();
  return found == 1;
}

// --- arguments ----------------------------------------------------------------------------

namespace {

std::string count_text(std::size_t count) { return std::to_string(count); }

void raise_type_error(const std::string& text) {
  Ref message = Ref::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  if (message) PyErr_SetObject(PyExc_TypeError, message.get());
}

std::string names_text(const std::vector<const char*>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Joins as the host does: ["a"] gives "'a'", ["a","b"] gives "'a' and 'b'", ["a","b","c"]
    // gives "'a', 'b', and 'c'".
    if (i > 0) text.append(names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", "));
    text.push_back('\'');
    text.append(names[i]);
    text.push_back('\'');
  }
  return text;
}

// Attaches "while processing '{name}'" to the pending exception, where the host has notes. An
// interrupt leaves unchanged, and one raised while the note is added replaces the exception.
void add_note(const char* name) {
  if (is_interrupt_pending()) return;
  // Taken out so that add_note can be called with no error pending; the original is restored
  // below.
  PendingException pending = PendingException::take();
  if (pending.value) {
    Ref method = Ref::steal(PyObject_GetAttrString(pending.value.get(), "add_note"));
    Ref result;
    if (method) {
      std::string note = std::string("while processing '") + name + "'";
      result = Ref::steal(PyObject_CallFunction(method.get(), "s", note.c_str()));
    }
    // When the method is missing or the call fails, that new error is dropped and the original
    // restored; when the new error is an interrupt it stays pending and the taken original is
    // released with `pending`.
    if (!result && !discard_ordinary_exception()) return;
  }
  if (pending.traceback && pending.value) PyException_SetTraceback(pending.value.get(), pending.traceback.get());
  pending.restore();
}

}  // namespace

namespace {

// Binds positional values and (name, value) keyword pairs; the checks in the host's order:
// too many positional values, then each keyword in turn, then the missing required ones.
bool bind(const Signature& signature, std::span<PyObject* const> positional,
          std::span<const std::pair<PyObject*, PyObject*>> keywords, std::span<PyObject*> out) {
  const std::size_t count = signature.names.size();
  const std::size_t given = positional.size();
  // Every slot starts null: unfilled optional parameters stay null, and a filled slot tells a
  // repeated argument. `out` must have at least `signature.names.size()` slots.
  for (PyObject*& slot : out) slot = nullptr;
  if (given > count) {
    std::string text = signature.callable;
    // With required 1, three names and four values given: "f() takes from 1 to 3 positional
    // arguments but 4 were given".
    if (signature.required == count) {
      text += " takes " + count_text(count);
    } else {
      text += " takes from " + count_text(signature.required) + " to " + count_text(count);
    }
    text += " positional arguments but " + count_text(given) + (given == 1 ? " was" : " were") + " given";
    raise_type_error(text);
    return false;
  }
  for (std::size_t i = 0; i < given; ++i) out[i] = positional[i];

  for (const auto& [keyword, value] : keywords) {
    Py_ssize_t size = 0;
    const char* text = PyUnicode_Check(keyword) ? PyUnicode_AsUTF8AndSize(keyword, &size) : nullptr;
    // A str that cannot be encoded leaves its own error pending; only a non-str key gets the
    // TypeError.
    if (text == nullptr) {
      if (!PyErr_Occurred()) raise_type_error("keywords must be strings");
      return false;
    }
    const std::string_view name(text, static_cast<std::size_t>(size));
    std::size_t index = count;
    // A linear scan over the names; with unique names at most one matches.
    for (std::size_t i = 0; i < count; ++i)
      if (name == signature.names[i]) index = i;
    if (index == count) {
      raise_type_error(std::string(signature.callable) + " got an unexpected keyword argument '" +
                       std::string(name) + "'");
      return false;
    }
    // Filled either by a positional value or by an earlier keyword of the same name.
    if (out[index] != nullptr) {
      raise_type_error(std::string(signature.callable) + " got multiple values for argument '" +
                       std::string(name) + "'");
      return false;
    }
    out[index] = value;
  }

  std::vector<const char*> missing;
  // Only the first `required` parameters are checked; the optional ones may stay null.
  for (std::size_t i = 0; i < signature.required; ++i)
    if (out[i] == nullptr) missing.push_back(signature.names[i]);
  if (!missing.empty()) {
    raise_type_error(std::string(signature.callable) + " missing " + count_text(missing.size()) +
                     " required positional argument" + (missing.size() == 1 ? "" : "s") + ": " +
                     names_text(missing));
    return false;
  }
  return true;
}

}  // namespace

bool bind_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    std::span<PyObject*> out) {
  std::vector<std::pair<PyObject*, PyObject*>> keywords;
  const Py_ssize_t keyword_count = kwnames != nullptr ? PyTuple_Size(kwnames) : 0;
  // In the fast-call convention the keyword values follow the `nargs` positional ones in `args`,
  // in the order of the names in `kwnames`.
  for (Py_ssize_t k = 0; k < keyword_count; ++k) keywords.emplace_back(PyTuple_GetItem(kwnames, k), args[nargs + k]);
  return bind(signature, std::span<PyObject* const>(args, static_cast<std::size_t>(nargs)), keywords, out);
}

bool bind_tuple_arguments(const Signature& signature, PyObject* args, PyObject* kwargs, std::span<PyObject*> out) {
  std::vector<PyObject*> positional;
  const Py_ssize_t count = args != nullptr ? PyTuple_Size(args) : 0;
  for (Py_ssize_t i = 0; i < count; ++i) positional.push_back(PyTuple_GetItem(args, i));
  std::vector<std::pair<PyObject*, PyObject*>> keywords;
  if (kwargs != nullptr) {
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &pos, &key, &value)) keywords.emplace_back(key, value);
  }
  return bind(signature, positional, keywords, out);
}

std::optional<std::string_view> text_argument(PyObject* value, const char* name) {
  if (!PyUnicode_Check(value)) {
    raise_type_error(type_mismatch_text(value, "str"));
    add_note(name);
    return std::nullopt;
  }
  Py_ssize_t size = 0;
  const char* text = utf8_and_size(value, &size);
  // The failure leaves its exception pending, and only the note is added here.
  if (text == nullptr) {
    add_note(name);
    return std::nullopt;
  }
  return std::string_view(text, static_cast<std::size_t>(size));
}

std::optional<std::uint32_t> u32_argument(PyObject* value, const char* name) {
  // Accepts ints and objects with __index__; a float or str fails here with TypeError.
  Ref index = Ref::steal(PyNumber_Index(value));
  if (!index) {
    add_note(name);
    return std::nullopt;
  }
  const long long number = PyLong_AsLongLong(index.get());
  // -1 alone is a valid result; only with an error pending does it mean failure, such as a value
  // beyond the range of long long.
  if (number == -1 && PyErr_Occurred()) {
    add_note(name);
    return std::nullopt;
  }
  // Both ends are rejected: -1 and 2**32 each raise OverflowError, while 0 and 4294967295 pass.
  if (number < 0 || number > std::numeric_limits<std::uint32_t>::max()) {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    add_note(name);
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(number);
}

// --- query arguments ----------------------------------------------------------------------

std::optional<graph::SymbolId> symbol_id_argument(PyObject* obj) {
  // Only a dict is accepted here, though read_symbol_id also reads display strings and sequences.
  if (!PyDict_Check(obj)) {
    raise_value_error(
        "symbol id must be the lossless SymbolId dictionary ({\"version\": 1, \"scip\": ..., \"lang\" or "
        "\"file\": ...}), not a SCIP string or another value");
    return std::nullopt;
  }
  auto id = read_symbol_id(obj);
  if (!id) {
    // Read errors become ValueError, unless the read ended on an interrupt, which stays raised.
    raise(id.error());
    return std::nullopt;
  }
  return std::move(*id);
}

std::optional<query::EdgeFilter> edge_filter(std::optional<std::string_view> role,
                                             std::optional<std::string_view> min_confidence,
                                             std::optional<std::string_view> provenance) {
  query::EdgeFilter filter;
  // Confidence is checked first, so when both it and the role are bad, the confidence error is the
  // one raised; left out, it is Heuristic.
  const std::string_view confidence_name = min_confidence.value_or("Heuristic");
  auto confidence = graph::from_name<graph::Confidence>(confidence_name);
  if (!confidence) {
    raise_value_error("invalid min_confidence " + quoted(confidence_name) +
                      "; expected Heuristic, NameOnly, Scoped, or Exact");
    return std::nullopt;
  }
  filter.min_confidence = *confidence;
  if (role) {
    // A name given but not known leaves the optional empty, which is how a bad role is told apart
    // from no role.
    filter.role = graph::from_name<graph::RefRole>(*role);
    if (!filter.role) {
      raise_value_error("invalid role " + quoted(*role) + "; expected a canonical RefRole string");
      return std::nullopt;
    }
  }
  if (provenance) {
    filter.provenance = graph::from_name<graph::Provenance>(*provenance);
    if (!filter.provenance) {
      raise_value_error("invalid provenance " + quoted(*provenance) +
                        "; expected SymbolTable, ScopeGraph, FfiBridge, Conformance, LocalType, NormalizedName, "
                        "External, or CrossArtifact");
      return std::nullopt;
    }
  }
  return filter;
}

}  // namespace vornik::py
