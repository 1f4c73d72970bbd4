// Reading GraphIndex's argument straight from the caller's objects into the graph's records,
// by the same rules as the JSON reader, without an intermediate value.
#pragma once

#include <Python.h>

#include <optional>

#include "graph/types.hpp"

namespace vornik::py {

/// The graph read from a dict made of plain dicts, lists, tuples, strs, ints and None, with no
/// key beyond the records' own and every identifier a wire dict; that is, what build_graph
/// returns. Any other graph (or a fault in it) gives nothing, and no Python error is left set:
/// the caller then converts and reads it the general way, which finds and orders the faults.
std::optional<graph::Vornik> read_plain_graph(PyObject* graph);

}  // namespace vornik::py
