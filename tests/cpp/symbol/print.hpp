// Lets GoogleTest show identifiers in failure messages by their debug text.
#pragma once

#include <ostream>

#include "symbol/id.hpp"

namespace vornik::symbol {

inline void PrintTo(const SymbolId& id, std::ostream* os) { *os << id.debug_text(); }

}  // namespace vornik::symbol
