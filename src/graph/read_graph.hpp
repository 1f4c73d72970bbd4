// Reading a resolved graph from a JSON value: records as objects (keys visited in sorted order)
// or as arrays of their field values, enumerations as a name or a one-entry object.
#pragma once

#include <optional>
#include <string_view>

#include "graph/json.hpp"
#include "graph/read_error.hpp"
#include "graph/types.hpp"

namespace vornik::graph {

/// The graph under the keys "symbols" and "edges" (both required; "edges" is read first, as
/// keys are visited in sorted order; other keys are skipped). Takes the value over: strings
/// move into the records. The first fault ends the read with its text and no position.
[[nodiscard]] ReadResult<Vornik> read_graph_json(Json value);

/// A field whose identifiers must be SymbolId objects: symbols.id, edges.from or edges.to.
struct IdentifierPlace {
  std::string_view list;
  std::string_view field;
};

/// The first of symbols.id, edges.from and edges.to (in that order, each over all its records)
/// where a record that is a non-empty object holds an identifier that is not an object: a SCIP
/// string or another value, which reads lossily or not at all. None when every one is an object.
[[nodiscard]] std::optional<IdentifierPlace> first_misplaced_identifier(const Json& graph);

/// The record readers behind read_graph_json, each for one value of its field.
[[nodiscard]] ReadResult<Symbol> read_symbol_json(Json value);
[[nodiscard]] ReadResult<Edge> read_edge_json(Json value);
[[nodiscard]] ReadResult<Occurrence> read_occurrence_json(Json value);
[[nodiscard]] ReadResult<ByteSpan> read_byte_span_json(Json value);
[[nodiscard]] ReadResult<EntryPoint> read_entry_point_json(Json value);

}  // namespace vornik::graph
