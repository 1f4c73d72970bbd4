// The module vornik: multi-phase definition with one execution step, which registers the four
// functions and the class, each under its name and in __all__.
//
//   import vornik
//   vornik.__all__ == ["extract", "extract_with_bindings", "build_graph", "language_of", "GraphIndex"]
#include "convert.hpp"
#include "facts_writer.hpp"
#include "functions.hpp"
#include "graph_index.hpp"

namespace vornik::py {

namespace {

// Appends `name` to the module's __all__ (made on first use), then sets the attribute.
bool register_name(PyObject* module, PyObject* name, PyObject* object) {
  Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
    PyErr_Clear();
    all = Ref::steal(PyList_New(0));
    if (!all || PyObject_SetAttrString(module, "__all__", all.get()) != 0) return false;
  }
  if (PyList_Append(all.get(), name) != 0) return false;
  return PyObject_SetAttr(module, name, object) == 0;
}

int exec_module(PyObject* module) {
  if (!memory::enter_thread()) {
    raise_out_of_memory();
    return -1;
  }
  try {
    if (!PyModule_Check(module)) {
      PyErr_SetString(PyExc_TypeError, "vornik: the execution step needs a module object");
      return -1;
    }
    // What the module keeps is made first: made among a result's objects, it would pin their
    // memory in the interpreter's arenas after the result is freed.
    if (!make_shared_objects()) return -1;
    Ref module_name = Ref::steal(PyModule_GetNameObject(module));
    if (!module_name) return -1;
    for (PyMethodDef& def : module_functions()) {
      Ref function = Ref::steal(PyCFunction_NewEx(&def, module, module_name.get()));
      if (!function) return -1;
      Ref name = Ref::steal(PyObject_GetAttrString(function.get(), "__name__"));
      if (!name) return -1;
      if (!PyUnicode_Check(name.get())) {
        PyErr_SetString(PyExc_TypeError, "vornik: a function's __name__ is not a str");
        return -1;
      }
      if (!register_name(module, name.get(), function.get())) return -1;
    }
    Ref type = graph_index_type();
    if (!type) return -1;
    Ref class_name = Ref::steal(PyUnicode_FromString("GraphIndex"));
    if (!class_name || !register_name(module, class_name.get(), type.get())) return -1;
    return 0;
  } catch (...) {
    raise_caught_exception();
  }
  return -1;
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT,
    "vornik",  // name
    "",        // doc
    0,         // no per-module state
    nullptr,   // no method table: the execution step adds the functions
    kSlots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

}  // namespace vornik::py

PyMODINIT_FUNC PyInit_vornik(void) { return PyModuleDef_Init(&vornik::py::kModule); }
