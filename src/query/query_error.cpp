/*
 * Renders a QueryError either as a user message or as a debug form. Each case dereferences the
 * accessor for its payload, which is non-null because kind() is the variant's index.
 */
#include "query/query_error.hpp"

namespace vornik::query {

std::string QueryError::text() const {
  switch (kind()) {
    case Kind::DuplicateSymbolId: return "duplicate symbol id: " + symbol_id()->to_scip_string();
    case Kind::DuplicateEdgeKey: return "duplicate edge key: " + edge_key()->debug_text();
    case Kind::TooLarge:
      return "graph too large: " + std::to_string(size()->symbols) + " symbols and " + std::to_string(size()->edges) +
             " edges do not fit the index's 32-bit positions";
  }
  // Reached only when kind() matches no case, giving an empty string.
  return {};
}

std::string QueryError::debug_text() const {
  switch (kind()) {
    case Kind::DuplicateSymbolId: return "DuplicateSymbolId(" + symbol_id()->debug_text() + ")";
    case Kind::DuplicateEdgeKey: return "DuplicateEdgeKey(" + edge_key()->debug_text() + ")";
    case Kind::TooLarge:
      return "TooLarge { symbols: " + std::to_string(size()->symbols) + ", edges: " + std::to_string(size()->edges) +
             " }";
  }
  return {};
}

}  // namespace vornik::query
