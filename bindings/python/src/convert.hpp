// Every conversion between Python objects and the records, and the one table that turns an
// error value into a Python exception. Everything here runs with the interpreter lock held.
#pragma once

#include <Python.h>

#include <cstdint>
#include <exception>
#include <expected>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/memory_room.hpp"
#include "core/per_thread.hpp"
#include "extract/binding.hpp"
#include "graph/json.hpp"
#include "graph/read_error.hpp"
#include "graph/types.hpp"
#include "py_ref.hpp"
#include "query/edge_filter.hpp"
#include "query/impact.hpp"
#include "query/query_error.hpp"
#include "result_budget.hpp"
#include "share_bound.hpp"

namespace vornik::py {

// Where E's variant names start in one array holding the variant names of `Enums`, in that
// order; the slot after all of them when E is none of them. The writers keep their shared name
// objects in such arrays.
template <class E, class... Enums>
constexpr std::size_t variant_offset() {
  std::size_t at = 0;
  bool found = false;
  ((found = found || std::is_same_v<E, Enums>, at += found ? 0 : graph::variant_names<Enums>().size()), ...);
  return at;
}

using graph::ReadError;
using graph::ReadResult;

// --- errors -------------------------------------------------------------------------------

/// Sets ValueError with `text`; returns an empty Ref.
Ref raise_value_error(std::string_view text);
/// The error table: core, query and read errors all become ValueError with their text; a read
/// that ended on an interrupt leaves it as raised.
Ref raise(const VornikError& error);
Ref raise(const query::QueryError& error);
Ref raise(const ReadError& error);
/// Sets the internal-fault exception (derived from BaseException, not registered in the module).
void raise_internal_fault(std::string_view what) noexcept;
/// Sets the Python error for the C++ exception being handled, in a catch block: bad_alloc
/// becomes MemoryError "out of memory in vornik", anything else the internal fault.
void raise_caught_exception() noexcept;

/// Sets MemoryError "out of memory in vornik"; returns null.
PyObject* raise_out_of_memory() noexcept;

/// Runs an entry point's body so that no C++ exception reaches Python: returns what the body
/// hands back (null with the Python error set on failure); bad_alloc becomes MemoryError. The
/// thread's state is mapped first (a thread's first call under a limit may find no room for it),
/// the room is read afresh as a call starts where it was small (the caller may have taken some
/// since), and a call that met a refusal gives back what the module keeps, so the caller has the
/// margin.
template <class Body>
PyObject* guard(Body&& body) noexcept {
  if (!memory::enter_thread()) return raise_out_of_memory();
  PyObject* result = nullptr;
  const std::uint64_t refusals_before = memory::refusals();
  try {
    memory::call_starts();
    result = body().release();
  } catch (...) {
    raise_caught_exception();
  }
  // A call that met a refusal, whatever it ended in (MemoryError, the parse error of a parse that
  // ran out), leaves nothing kept: the next call starts as it would in a fresh process.
  if (memory::refusals() != refusals_before ||
      (result == nullptr && PyErr_Occurred() != nullptr && PyErr_ExceptionMatches(PyExc_MemoryError))) {
    memory::give_back();
  }
  return result;
}

/// The pending exception, normalized, taken out of the interpreter (all three empty when none
/// was pending), to look at or change before restore() sets it again.
struct PendingException {
  Ref type;
  Ref value;
  Ref traceback;

  static PendingException take() noexcept;
  void restore() noexcept { PyErr_Restore(type.release(), value.release(), traceback.release()); }
};

/// The qualified name of the object's type ("int", "MyClass.Inner").
std::string type_name(PyObject* obj);
/// "'int' object is not an instance of 'str'", or "'None' is not an instance of 'str'".
std::string type_mismatch_text(PyObject* obj, std::string_view expected);
/// "unexpected type: " and the type-mismatch text.
ReadError unexpected_type(PyObject* obj, std::string_view expected);
/// Takes the pending Python exception as a read error: its type's qualified name, ": ", and its
/// str() (or "<exception str() failed>"). Clears the exception, unless it is an interrupt.
ReadError pending_error();
/// Whether the pending exception is not an Exception (KeyboardInterrupt, SystemExit, any other
/// BaseException): the caller's to see as raised, never a read fault or a value to discard.
bool is_interrupt_pending();
/// Clears the pending exception when it is an Exception; false, and it stays, when an interrupt.
bool discard_ordinary_exception();
/// A caller's text between double quotes with backslash escapes, as error messages show it.
std::string quoted(std::string_view text);

/// A failed read, for a reader's early return.
inline std::unexpected<ReadError> fail(ReadError error) { return std::unexpected(std::move(error)); }
/// A failed read whose error is the pending Python exception (pending_error).
inline std::unexpected<ReadError> fail_pending() { return std::unexpected(pending_error()); }
/// Whether `obj` is an instance of the abstract class `abc_name` of collections.abc (a caller's
/// class registered there counts); a failed import or check is the pending exception's error.
ReadResult<bool> is_instance_of_abc(PyObject* obj, const char* abc_name);

/// Pauses the cyclic garbage collector for a scope (C++ exceptions included). Used where many
/// containers are built or walked and no cycle can form meanwhile, so that the collector does not
/// scan the young containers again and again.
class CollectorPause {
 public:
  CollectorPause() noexcept : was_enabled_(PyGC_Disable() == 1) {}
  ~CollectorPause() {
    if (was_enabled_) PyGC_Enable();
  }
  CollectorPause(const CollectorPause&) = delete;
  CollectorPause& operator=(const CollectorPause&) = delete;

 private:
  bool was_enabled_;
};

// --- arguments ----------------------------------------------------------------------------

/// A callable's parameters: all positional-or-keyword, the first `required` of them required.
struct Signature {
  const char* callable;  // "extract()", "GraphIndex.incoming()"
  std::span<const char* const> names;
  std::size_t required;
};

/// Binds fast-call arguments to parameters (borrowed; null where an optional one is left out).
/// False with TypeError set on a count, keyword or repetition fault.
bool bind_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    std::span<PyObject*> out);
/// The same for a tuple of positional values and a dict of keywords (either may be null).
bool bind_tuple_arguments(const Signature& signature, PyObject* args, PyObject* kwargs, std::span<PyObject*> out);

/// A str parameter as UTF-8 (valid while `value` lives); on failure the exception is set and
/// carries the note "while processing '{name}'".
std::optional<std::string_view> text_argument(PyObject* value, const char* name);
/// An unsigned 32-bit parameter, by the object's index; failures as text_argument.
std::optional<std::uint32_t> u32_argument(PyObject* value, const char* name);

// --- readers from Python objects -----------------------------------------------------------

/// A caller's query-binding rule as read, before its language tag is checked.
struct RawRule {
  std::string lang;
  std::string construct;
  std::uint64_t sql_arg = 0;
};

/// The `files` of build_graph: a sequence (or else a set) of per-file facts.
[[nodiscard]] ReadResult<std::vector<graph::FileFacts>> read_files(PyObject* files);
/// The `custom_rules` of extract_with_bindings: a sequence (or else a set) of rule mappings.
[[nodiscard]] ReadResult<std::vector<RawRule>> read_custom_rules(PyObject* rules);
/// An identifier as a display string, a wire mapping or a sequence of two to four wire items.
[[nodiscard]] ReadResult<graph::SymbolId> read_symbol_id(PyObject* obj);

/// Converts a Python value into a JSON value without recursion: mappings and dataclass instances
/// become objects (str keys only), sequences and sets arrays. `bytes_as_text` reads bytes and
/// bytearray as text (identifiers); otherwise they are of no JSON form. The items it converts
/// count in `shares`, the bound of the read it belongs to.
[[nodiscard]] ReadResult<graph::Json> to_json(PyObject* obj, bool bytes_as_text, ShareBound& shares);
/// A list of `write(item)` for the items in order; empty, with the Python error set, when the
/// list or an item cannot be made.
template <class Items, class Write>
Ref list_of(const Items& items, Write&& write) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(std::size(items))));
  if (!list) return {};
  Py_ssize_t index = 0;
  for (const auto& item : items) {
    Ref made = write(item);
    if (!made) return {};
    PyList_SetItem(list.get(), index++, made.release());
  }
  return list;
}

/// Python values of a JSON value: dicts with the object's (sorted) key order, lists, str, int, bool,
/// None; counted in `budget` as they are made.
Ref from_json(const graph::Json& value, ResultBudget& budget);

// --- the arguments of the query methods -------------------------------------------------------

/// The identifier argument of a query: only a dict, read as a wire record. ValueError otherwise.
std::optional<graph::SymbolId> symbol_id_argument(PyObject* obj);
/// min_confidence (none: Heuristic), then role, then provenance; ValueError on a bad name.
std::optional<query::EdgeFilter> edge_filter(std::optional<std::string_view> role,
                                             std::optional<std::string_view> min_confidence,
                                             std::optional<std::string_view> provenance);

// --- writers: records to dictionaries ------------------------------------------------------------

/// Builds the dictionary forms of one call's results; the key and variant-name strings it makes
/// are shared within that call's result only. Every method returns an empty Ref with the Python
/// error set when the interpreter fails.
class Writer {
 public:
  Writer();
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  Ref graph(const graph::Vornik& graph);
  Ref symbol(const graph::Symbol& symbol);
  Ref edge(const graph::Edge& edge);
  Ref symbol_id(const graph::SymbolId& id);
  Ref symbols(std::span<const graph::Symbol* const> symbols);
  Ref edges(std::span<const graph::Edge* const> edges);
  Ref symbol_ids(std::span<const graph::SymbolId* const> ids);

 private:
  struct Cache;
  std::unique_ptr<Cache> cache_;
};

/// The impact answer as a JSON value: {"steps": [rows], "truncated": bool}, keys sorted.
graph::Json impact_to_json(const query::ImpactResult& result);

}  // namespace vornik::py
