// The class GraphIndex: an owned, immutable query index over one resolved graph.
#pragma once

#include "py_ref.hpp"

namespace vornik::py {

/// The GraphIndex type object, made on first use and kept for the life of the process; on
/// failure a RuntimeError (whose cause is the host's error) is set and the Ref is empty.
Ref graph_index_type();

}  // namespace vornik::py
