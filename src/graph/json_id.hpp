// Identifiers and confidences as JSON values: the reader that accepts a display string, a wire
// object or a wire array, and the writers that build the rows of an impact answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "graph/json.hpp"
#include "graph/read_error.hpp"
#include "graph/types.hpp"

namespace vornik::graph {

/// The one text for a value that fits neither wire shape.
inline constexpr std::string_view kUntaggedInputText = "data did not match any variant of untagged enum Input";

/// A string is parsed as a display string (empty lang or file; the parse error's text alone on
/// failure); an object or array must be a wire record (else kUntaggedInputText) and is then
/// converted, failing with the wire error's text.
[[nodiscard]] ReadResult<SymbolId> read_symbol_id_json(Json value);

/// read_symbol_id_json for the many identifiers of one graph: a wire record met before gives
/// the identifier made then (one shared handle, no second parse of its display string).
class SymbolIdJsonReader {
 public:
  [[nodiscard]] ReadResult<SymbolId> read(Json value);
  /// The identifier of a wire record read from any outside form, made once per distinct record.
  [[nodiscard]] ReadResult<SymbolId> read_wire(std::uint32_t version, std::string_view scip,
                                               std::optional<std::string_view> lang,
                                               std::optional<std::string_view> file);

 private:
  std::unordered_map<std::string, SymbolId> made_;  // by the wire record's fields, joined
  std::string key_;                                  // reused for every lookup
};

/// {"lang"|"file", "scip", "version": 1}; the absent one of lang and file is left out.
Json symbol_id_to_json(const SymbolId& id);
/// The variant name as a JSON string.
Json confidence_to_json(Confidence confidence);
/// Sets `key` of `object` to the identifier's JSON value, replacing what it held.
void put_symbol_id_json(Json& object, std::string key, const SymbolId& id);

}  // namespace vornik::graph
