// GraphIndex(graph): reads the resolved graph's dictionary once, builds the index, and answers
// the six queries from it. Instances hold no Python references, so they take no part in GC.
#include "graph_index.hpp"

#include <array>
#include <memory>

#include "convert.hpp"
#include "graph_read.hpp"
#include "graph/read_graph.hpp"
#include "query/index.hpp"

namespace vornik::py {

namespace {

// The C++ members sit in memory from tp_alloc, not from a constructor. graph_index_new begins
// index's lifetime with construct_at, and graph_index_dealloc ends it with destroy_at.
struct GraphIndexObject {
  PyObject_HEAD
  std::unique_ptr<const query::GraphIndex> index;
  // SharedBorrow raises this count for each method call in progress and lowers it when the call
  // ends.
  std::size_t borrows;  // calls reading the index right now; every borrow is shared
};

// A shared borrow of the index for the length of one method call.
class SharedBorrow {
 public:
  // The count goes back down on every exit from the method body, including early error returns,
  // because the destructor runs.
  explicit SharedBorrow(PyObject* self) : object_(reinterpret_cast<GraphIndexObject*>(self)) { ++object_->borrows; }
  ~SharedBorrow() { --object_->borrows; }
  // Copying is deleted so that each borrow lowers the count exactly once.
  SharedBorrow(const SharedBorrow&) = delete;
  SharedBorrow& operator=(const SharedBorrow&) = delete;
  // This relies on index having been constructed, which graph_index_new does before the instance
  // is returned.
  const query::GraphIndex& index() const { return *object_->index; }

 private:
  GraphIndexObject* object_;
};

// Any graph dict: converted to a JSON value whole (so that a conversion fault anywhere comes
// first), the identifier guard, then the JSON reader. Empty with the Python error set on failure.
std::optional<graph::Vornik> read_general_graph(PyObject* dict) {
  ShareBound shares;
  auto json = to_json(dict, /*bytes_as_text=*/false, shares);
  // The comma expression sets the Python error, then yields the empty result.
  if (!json) return raise(json.error()), std::nullopt;
  // The identifier guard runs only on a non-empty object. An empty dict or a non-object goes
  // straight to read_graph_json, which reports its own error.
  if (json->kind() == graph::Json::Kind::Object && !json->as_object().empty()) {
    // The offending place's list and field names form the dotted prefix of the message.
    if (std::optional<graph::IdentifierPlace> place = graph::first_misplaced_identifier(*json)) {
      raise_value_error("graph " + std::string(place->list) + "." + std::string(place->field) +
                        " must be a lossless SymbolId dictionary ({\"version\": 1, \"scip\": ..., \"lang\" or "
                        "\"file\": ...}), not a SCIP string or another value");
      return std::nullopt;
    }
  }
  auto graph = graph::read_graph_json(std::move(*json));
  if (!graph) return raise(graph.error()), std::nullopt;
  return std::move(*graph);
}

constexpr std::array<const char*, 1> kNewNames = {"graph"};
constexpr Signature kNew{"GraphIndex.__new__()", kNewNames, 1};

// The graph is read and the index built before any instance is allocated. A failure therefore
// leaves no half-made object to deallocate.
PyObject* graph_index_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guard([&]() -> Ref {
    std::array<PyObject*, 1> arg{};
    if (!bind_tuple_arguments(kNew, args, kwargs, arg)) return {};
    // A non-dict is reported through raise_value_error before either reader sees it.
    if (!PyDict_Check(arg[0])) {
      return raise_value_error(
          "graph must be a dict holding a resolved graph (\"symbols\" and \"edges\"), as build_graph returns it");
    }
    // The plain reader is tried first. When it gives nothing, the general reader reads the same
    // dict and supplies the error if it also fails.
    std::optional<graph::Vornik> graph = read_plain_graph(arg[0]);
    if (!graph) {
      graph = read_general_graph(arg[0]);
      if (!graph) return {};
    }
    auto built = query::GraphIndex::build(std::move(*graph));
    if (!built) return raise(built.error());
    auto index = std::make_unique<const query::GraphIndex>(std::move(*built));

    // Allocation goes through the type's own tp_alloc slot, with zero items.
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    Ref self = Ref::steal(alloc(type, 0));
    if (!self) return {};
    auto* object = reinterpret_cast<GraphIndexObject*>(self.get());
    // index is constructed in place because the allocated memory holds no C++ object yet.
    std::construct_at(&object->index, std::move(index));
    object->borrows = 0;
    return self;
  });
}

// Releases the index, then the instance through the base type's free, then the type reference
// every instance of a heap type holds.
void graph_index_dealloc(PyObject* self) {
  // The type is read before free because self's memory is gone afterwards. The type reference is
  // dropped last.
  auto* object = reinterpret_cast<GraphIndexObject*>(self);
  std::destroy_at(&object->index);
  PyTypeObject* type = Py_TYPE(self);
  auto free = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free(self);
  Py_DECREF(type);
}

// A str or None argument.
bool optional_text(PyObject* value, const char* name, std::optional<std::string_view>& out) {
  // Absent and None both leave out empty, and a query reads an empty field as that filter not
  // given.
  if (value == nullptr || value == Py_None) return true;
  out = text_argument(value, name);
  // On a wrong type, out becomes empty and the result is false with the error set.
  return out.has_value();
}

constexpr std::array<const char*, 1> kSymbolNames = {"id"};
constexpr Signature kSymbol{"GraphIndex.symbol()", kSymbolNames, 1};

// The borrow is held until the result is written, since Writer reads the symbol stored inside the
// index. An unknown id gives None.
PyObject* graph_index_symbol(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guard([&]() -> Ref {
    std::array<PyObject*, 1> arg{};
    if (!bind_arguments(kSymbol, args, nargs, kwnames, arg)) return {};
    SharedBorrow borrow(self);
    auto id = symbol_id_argument(arg[0]);
    if (!id) return {};
    const graph::Symbol* symbol = borrow.index().symbol(*id);
    if (symbol == nullptr) return Ref::borrow(Py_None);
    return Writer().symbol(*symbol);
  });
}

constexpr std::array<const char*, 1> kSymbolsNamedNames = {"name"};
constexpr Signature kSymbolsNamed{"GraphIndex.symbols_named()", kSymbolsNamedNames, 1};

PyObject* graph_index_symbols_named(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guard([&]() -> Ref {
    std::array<PyObject*, 1> arg{};
    if (!bind_arguments(kSymbolsNamed, args, nargs, kwnames, arg)) return {};
    SharedBorrow borrow(self);
    auto name = text_argument(arg[0], "name");
    if (!name) return {};
    return Writer().symbols(borrow.index().symbols_named(*name));
  });
}

constexpr std::array<const char*, 1> kIdsWithScipNames = {"scip"};
constexpr Signature kIdsWithScip{"GraphIndex.ids_with_scip()", kIdsWithScipNames, 1};

PyObject* graph_index_ids_with_scip(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guard([&]() -> Ref {
    std::array<PyObject*, 1> arg{};
    if (!bind_arguments(kIdsWithScip, args, nargs, kwnames, arg)) return {};
    SharedBorrow borrow(self);
    auto scip = text_argument(arg[0], "scip");
    if (!scip) return {};
    return Writer().symbol_ids(borrow.index().ids_with_scip(*scip));
  });
}

// The filter arguments of the edge queries, converted in their order.
struct FilterArguments {
  // Each field stays empty when its argument was absent or None.
  std::optional<std::string_view> role, min_confidence, provenance;
  bool convert(PyObject* role_arg, PyObject* min_confidence_arg, PyObject* provenance_arg) {
    // The && chain converts role, then min_confidence, then provenance. It stops at the first
    // argument that is not text.
    return optional_text(role_arg, "role", role) && optional_text(min_confidence_arg, "min_confidence", min_confidence) &&
           optional_text(provenance_arg, "provenance", provenance);
  }
};

constexpr std::array<const char*, 5> kAdjacentNames = {"id", "limit", "role", "min_confidence", "provenance"};
constexpr Signature kIncoming{"GraphIndex.incoming()", kAdjacentNames, 2};
constexpr Signature kOutgoing{"GraphIndex.outgoing()", kAdjacentNames, 2};

// incoming and outgoing both use this, differing only in signature and side. Checks run in this
// order: limit's type, the filter types, id, the filter values, and only then limit zero. For
// example, limit=0 with role=5 reports role.
Ref adjacent(PyObject* self, const Signature& signature, query::EdgeSide side, PyObject* const* args,
             Py_ssize_t nargs, PyObject* kwnames) {
  std::array<PyObject*, 5> arg{};
  if (!bind_arguments(signature, args, nargs, kwnames, arg)) return {};
  SharedBorrow borrow(self);
  auto limit = u32_argument(arg[1], "limit");
  if (!limit) return {};
  FilterArguments filters;
  if (!filters.convert(arg[2], arg[3], arg[4])) return {};
  auto id = symbol_id_argument(arg[0]);
  if (!id) return {};
  auto filter = edge_filter(filters.role, filters.min_confidence, filters.provenance);
  if (!filter) return {};
  if (*limit == 0) return raise_value_error("limit must be a positive u32");
  std::vector<const graph::Edge*> edges = borrow.index().adjacent(side, *id, *filter);
  // The limit cuts the list only after filtering. With limit 2 and five matching edges, the first
  // two in the order adjacent returns are kept.
  if (edges.size() > *limit) edges.resize(*limit);
  return Writer().edges(edges);
}

PyObject* graph_index_incoming(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guard([&] { return adjacent(self, kIncoming, query::EdgeSide::Incoming, args, nargs, kwnames); });
}

PyObject* graph_index_outgoing(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guard([&] { return adjacent(self, kOutgoing, query::EdgeSide::Outgoing, args, nargs, kwnames); });
}

constexpr std::array<const char*, 6> kImpactNames = {"id", "max_depth", "limit", "role", "min_confidence",
                                                     "provenance"};
constexpr Signature kImpact{"GraphIndex.impact()", kImpactNames, 3};

// max_depth is not checked for zero here and reaches impact as given. Only limit must be positive.
PyObject* graph_index_impact(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guard([&]() -> Ref {
    std::array<PyObject*, 6> arg{};
    if (!bind_arguments(kImpact, args, nargs, kwnames, arg)) return {};
    SharedBorrow borrow(self);
    auto max_depth = u32_argument(arg[1], "max_depth");
    if (!max_depth) return {};
    auto limit = u32_argument(arg[2], "limit");
    if (!limit) return {};
    FilterArguments filters;
    if (!filters.convert(arg[3], arg[4], arg[5])) return {};
    auto id = symbol_id_argument(arg[0]);
    if (!id) return {};
    auto filter = edge_filter(filters.role, filters.min_confidence, filters.provenance);
    if (!filter) return {};
    if (*limit == 0) return raise_value_error("limit must be a positive u32");
    // C++ designated initializers must follow declaration order, so the options type declares
    // limit, max_depth and filter in that order.
    query::ImpactResult result = borrow.index().impact(*id, {.limit = *limit, .max_depth = *max_depth, .filter = *filter});
    // Unlike the other queries, the result is built as a JSON value and converted by from_json
    // under a fresh ResultBudget.
    ResultBudget budget;
    return from_json(impact_to_json(result), budget);
  });
}

// This is the same cast helper as the module functions use, defined again in this file's anonymous
// namespace.
template <auto Method>
PyCFunction fast(void) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(Method));
}

constexpr int kFastFlags = METH_FASTCALL | METH_KEYWORDS;

// The null entry ends the table, which tp_methods requires.
PyMethodDef kMethods[] = {
    {"symbol", fast<graph_index_symbol>(), kFastFlags,
     "symbol($self, id)\n--\n\nReturn the exact locally-defined symbol for a lossless structural ID."},
    {"symbols_named", fast<graph_index_symbols_named>(), kFastFlags,
     "symbols_named($self, name)\n--\n\nReturn all locally-defined symbols with an exact bare name."},
    {"ids_with_scip", fast<graph_index_ids_with_scip>(), kFastFlags,
     "ids_with_scip($self, scip)\n--\n\nReturn every structural ID with this SCIP display string, including "
     "endpoints."},
    {"incoming", fast<graph_index_incoming>(), kFastFlags,
     "incoming($self, id, limit, role=None, min_confidence=None, provenance=None)\n--\n\n"
     "Return stable incoming edges after applying all supplied filters, then `limit`."},
    {"outgoing", fast<graph_index_outgoing>(), kFastFlags,
     "outgoing($self, id, limit, role=None, min_confidence=None, provenance=None)\n--\n\n"
     "Return stable outgoing edges after applying all supplied filters, then `limit`."},
    {"impact", fast<graph_index_impact>(), kFastFlags,
     "impact($self, id, max_depth, limit, role=None, min_confidence=None, provenance=None)\n--\n\n"
     "Return bounded reverse-reachability rows and whether a bound omitted a match."},
    {nullptr, nullptr, 0, nullptr},
};

// No tp_alloc or tp_free slot is given, so PyType_GetSlot in new and dealloc returns the slots the
// type inherits.
PyType_Slot kSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(graph_index_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(graph_index_dealloc)},
    {Py_tp_doc, const_cast<char*>("GraphIndex(graph)\n--\n\nAn owned, storage-free index over a resolved graph.")},
    {Py_tp_methods, kMethods},
    {0, nullptr},
};

// No BASETYPE flag (no subclasses), no GC flag (no references held), no dict or weakref slots.
PyType_Spec kSpec = {"GraphIndex", static_cast<int>(sizeof(GraphIndexObject)), 0, Py_TPFLAGS_DEFAULT, kSlots};

// A type named without a module makes the host warn (DeprecationWarning), and under `-W error`
// that warning would fail the import: the warning is silenced for the creation, and
// `__module__` is set afterwards so that help() and pickle's lookups find the class.
PyObject* create_type() {
  // Each step runs only if the one before produced an object. The first failure leaves its Python
  // error set and returns null at the check below.
  Ref warnings = Ref::steal(PyImport_ImportModule("warnings"));
  Ref catcher = warnings ? Ref::steal(PyObject_CallMethod(warnings.get(), "catch_warnings", nullptr)) : Ref();
  Ref entered = catcher ? Ref::steal(PyObject_CallMethod(catcher.get(), "__enter__", nullptr)) : Ref();
  Ref ignored = entered ? Ref::steal(PyObject_CallMethod(warnings.get(), "simplefilter", "sO", "ignore",
                                                         PyExc_DeprecationWarning))
                        : Ref();
  if (!ignored) return nullptr;
  PyObject* type = PyType_FromSpec(&kSpec);
  // The creation error is taken out before __exit__ runs, so that call starts with no error
  // pending. The creation error is restored afterwards.
  PendingException failed = PendingException::take();
  // Passing three Nones is a normal exit from catch_warnings, which puts the earlier warning
  // filters back.
  Ref exited = Ref::steal(PyObject_CallMethod(catcher.get(), "__exit__", "OOO", Py_None, Py_None, Py_None));
  if (failed.type) {
    failed.restore();
    Py_XDECREF(type);
    return nullptr;
  }
  Ref module_name = Ref::steal(PyUnicode_FromString("vornik"));
  // If leaving the context, making the name or setting the attribute fails, the new type's
  // reference is released and null is returned with the error set.
  if (!exited || !module_name || PyObject_SetAttrString(type, "__module__", module_name.get()) != 0) {
    Py_XDECREF(type);
    return nullptr;
  }
  return type;
}

}  // namespace

// The type is cached only on success, so a failed creation is tried again on the next call.
Ref graph_index_type() {
  // One type object for every module object of the process; made under the interpreter lock.
  static PyObject* type = nullptr;
  if (type == nullptr) {
    type = create_type();
    if (type == nullptr) {
      PendingException cause = PendingException::take();
      PyErr_SetString(PyExc_RuntimeError, "An error occurred while initializing class GraphIndex");
      PendingException error = PendingException::take();
      // The RuntimeError carries the creation failure as its __cause__. PyException_SetCause takes
      // ownership of the released reference.
      if (error.value && cause.value) PyException_SetCause(error.value.get(), cause.value.release());  // steals it
      error.restore();
      return {};
    }
  }
  // The static keeps its reference for the life of the process and never releases it.
  return Ref::borrow(type);
}

}  // namespace vornik::py
