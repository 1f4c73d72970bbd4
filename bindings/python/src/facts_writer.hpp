// The dictionary form of one file's facts, written for extract() and extract_with_bindings().
#pragma once

#include "graph/types.hpp"
#include "py_ref.hpp"

namespace vornik::py {

/// The facts as Writer::facts writes them (same keys, order and values), made with less churn:
/// records are copied from prepared dictionaries, and equal texts and small numbers of the result
/// share one object. An empty Ref with the Python error set when the interpreter fails.
Ref write_facts(const graph::FileFacts& facts);

/// Makes the objects every result of write_facts shares, which the module keeps for the process:
/// at the module's execution, before any result. False with the Python error set.
bool make_shared_objects();

}  // namespace vornik::py
