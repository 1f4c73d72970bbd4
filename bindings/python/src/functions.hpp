// The four module functions, in registration order.
#pragma once

#include <Python.h>

#include <span>

namespace vornik::py {

/// extract, extract_with_bindings, build_graph, language_of; static for the whole process.
std::span<PyMethodDef> module_functions();

}  // namespace vornik::py
