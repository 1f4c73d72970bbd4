// The JSON graph reader: the graph reading rules over JSON values. Objects give their entries
// in sorted key order, so the first fault in that order is the one reported.
#include "graph/read_graph.hpp"

#include <limits>
#include <optional>

#include "graph/graph_reader.hpp"
#include "graph/json_id.hpp"

namespace vornik::graph {

namespace {

// JSON values reached by pointer; strings move out into the records.
class JsonAccess {
 public:
  using Value = Json*;
  using Unit = std::expected<void, ReadError>;

  // No shared reader: each identifier read builds its own and caches nothing.
  JsonAccess() = default;
  explicit JsonAccess(SymbolIdJsonReader* ids) : ids_(ids) {}

  // Booleans and all three number kinds share ValueShape::Scalar. Every Kind is listed with no
  // default, so adding a kind needs a case here.
  static ValueShape shape(const Json* value) noexcept {
    switch (value->kind()) {
      case Json::Kind::Object: return ValueShape::Object;
      case Json::Kind::Array: return ValueShape::Array;
      case Json::Kind::String: return ValueShape::String;
      case Json::Kind::Null: return ValueShape::Null;
      case Json::Kind::Bool:
      case Json::Kind::UInt:
      case Json::Kind::Int:
      case Json::Kind::Float: break;
    }
    return ValueShape::Scalar;
  }
  static std::string describe(const Json* value) { return graph::describe(*value); }

  // Precondition: value is an array or an object. Any other kind is taken as an object.
  static std::size_t size(const Json* value) noexcept {
    return value->kind() == Json::Kind::Array ? value->as_array().size() : value->as_object().size();
  }
  // No bounds check: i must be below size(value).
  static Json* item(Json* value, std::size_t i) noexcept { return &value->as_array()[i]; }

  template <class Visit>
  static Unit for_each_entry(Json* value, Visit&& visit) {
    for (Json::Member& member : value->as_object())
      if (Unit done = visit(std::string_view(member.first), &member.second); !done) return done;
    return {};
  }
  // A skipped entry's value is left untouched; nothing is moved out of it.
  static Unit skip(Json*) noexcept { return {}; }
  // Takes the first member without checking how many there are. An empty object would index past
  // the end, so the entry count must be checked before calling.
  static ReadResult<std::string_view> only_entry(Json* value, Json*& payload) {
    Json::Member& member = value->as_object()[0];
    payload = &member.second;
    return std::string_view(member.first);
  }
  // Always none in this form.
  template <class E>
  static std::optional<E> known_variant(const Json*) noexcept {
    return std::nullopt;
  }

  // Precondition: value is a String; unlike string() below, the kind is not checked. The view is
  // valid only while the value lives and is not moved from.
  static ReadResult<std::string_view> text(const Json* value) { return std::string_view(value->as_string()); }
  static ReadResult<std::string> string(Json* value) {
    if (value->kind() != Json::Kind::String) return read_error(invalid_type_text(describe(value), "a string"));
    return std::move(value->as_string());
  }

  // A UInt above 4294967295 falls through to the Int case, so it is reported like a negative
  // number, as an invalid value expected to be u32. Floats, even 3.0, are an invalid type.
  static ReadResult<std::uint32_t> u32(const Json* value) {
    switch (value->kind()) {
      case Json::Kind::UInt:
        if (value->as_uint() <= std::numeric_limits<std::uint32_t>::max())
          return static_cast<std::uint32_t>(value->as_uint());
        [[fallthrough]];
      case Json::Kind::Int: return read_error(invalid_value_text(describe(value), "u32"));
      case Json::Kind::Null:
      case Json::Kind::Bool:
      case Json::Kind::Float:
      case Json::Kind::String:
      case Json::Kind::Array:
      case Json::Kind::Object: break;
    }
    return read_error(invalid_type_text(describe(value), "u32"));
  }

  // Any UInt passes, and errors name the type "usize". A negative integer is an invalid value; any
  // other kind is an invalid type.
  static ReadResult<std::uint64_t> u64(const Json* value) {
    if (value->kind() == Json::Kind::UInt) return value->as_uint();
    if (value->kind() == Json::Kind::Int) return read_error(invalid_value_text(describe(value), "usize"));
    return read_error(invalid_type_text(describe(value), "usize"));
  }

  // Any shape the identifier reader accepts; the guard on object forms is the caller's.
  ReadResult<SymbolId> id(Json* value) {
    // The whole value is moved into the identifier reader, leaving *value moved-from. With ids_
    // null, each call uses a fresh reader.
    return ids_ ? ids_->read(std::move(*value)) : read_symbol_id_json(std::move(*value));
  }

 private:
  SymbolIdJsonReader* ids_ = nullptr;  // null: a reader of its own per identifier
};

}  // namespace

ReadResult<Vornik> read_graph_json(Json value) {
  // One reader serves the whole graph, so identifiers repeated across symbols, edges.from and
  // edges.to share its cache. It is destroyed when the call returns.
  SymbolIdJsonReader ids;
  return GraphReader<JsonAccess>(JsonAccess(&ids)).graph(&value);
}
// The single-record readers get no shared reader, so nothing is cached between their identifiers.
ReadResult<Symbol> read_symbol_json(Json value) { return GraphReader<JsonAccess>(JsonAccess()).symbol(&value); }
ReadResult<Edge> read_edge_json(Json value) { return GraphReader<JsonAccess>(JsonAccess()).edge(&value); }
ReadResult<Occurrence> read_occurrence_json(Json value) { return GraphReader<JsonAccess>(JsonAccess()).occurrence(&value); }
ReadResult<ByteSpan> read_byte_span_json(Json value) { return GraphReader<JsonAccess>(JsonAccess()).byte_span(&value); }
ReadResult<EntryPoint> read_entry_point_json(Json value) { return GraphReader<JsonAccess>(JsonAccess()).entry_point(&value); }

// A missing list, or one that is not an array, is passed over. So are records that are not objects
// or are empty, and records without the field. Only a present, non-object field counts. Every
// symbol is checked before any edge: an edge whose "to" is a string, alongside symbols with object
// ids, yields {"edges","to"}.
std::optional<IdentifierPlace> first_misplaced_identifier(const Json& graph) {
  constexpr IdentifierPlace kPlaces[] = {{"symbols", "id"}, {"edges", "from"}, {"edges", "to"}};
  for (const IdentifierPlace& place : kPlaces) {
    const Json* items = graph.find(place.list);
    if (items == nullptr || items->kind() != Json::Kind::Array) continue;
    for (const Json& item : items->as_array()) {
      if (item.kind() != Json::Kind::Object || item.as_object().empty()) continue;
      const Json* id = item.find(place.field);
      if (id != nullptr && id->kind() != Json::Kind::Object) return place;
    }
  }
  return std::nullopt;
}

}  // namespace vornik::graph
