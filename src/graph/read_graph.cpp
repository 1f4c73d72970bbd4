// The JSON graph reader. Every record goes through read_record: object form with sorted keys,
// or array form by position, then the first absent field in declaration order.
#include "graph/read_graph.hpp"

#include <array>
#include <bitset>
#include <limits>
#include <optional>

#include "graph/json_id.hpp"

namespace vornik::graph {

namespace {

using Unit = std::expected<void, ReadError>;

std::unexpected<ReadError> invalid_type(const Json& value, std::string_view expected) {
  return read_error(invalid_type_text(describe(value), expected));
}

ReadResult<std::string> read_string(Json& value) {
  if (value.kind() != Json::Kind::String) return invalid_type(value, "a string");
  return std::move(value.as_string());
}

ReadResult<std::uint32_t> read_u32(const Json& value) {
  switch (value.kind()) {
    case Json::Kind::UInt:
      if (value.as_uint() <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(value.as_uint());
      [[fallthrough]];
    case Json::Kind::Int: return read_error(invalid_value_text(describe(value), "u32"));
    case Json::Kind::Null:
    case Json::Kind::Bool:
    case Json::Kind::Float:
    case Json::Kind::String:
    case Json::Kind::Array:
    case Json::Kind::Object: break;
  }
  return invalid_type(value, "u32");
}

ReadResult<std::uint64_t> read_u64(const Json& value) {
  if (value.kind() == Json::Kind::UInt) return value.as_uint();
  if (value.kind() == Json::Kind::Int) return read_error(invalid_value_text(describe(value), "usize"));
  return invalid_type(value, "usize");
}

template <class T, class ReadItem>
ReadResult<std::vector<T>> read_list(Json& value, ReadItem read_item) {
  if (value.kind() != Json::Kind::Array) return invalid_type(value, "a sequence");
  std::vector<T> items;
  items.reserve(value.as_array().size());
  for (Json& item : value.as_array()) {
    auto read = read_item(std::move(item));
    if (!read) return std::unexpected(std::move(read.error()));
    items.push_back(std::move(*read));
  }
  return items;
}

// An enumeration value: its variant index and the value it carried (absent in the string form).
struct Tagged {
  std::size_t index;
  std::optional<Json> value;
};

template <std::size_t N>
ReadResult<Tagged> read_tagged(Json& value, const std::array<std::string_view, N>& names) {
  std::string_view name;
  std::optional<Json> payload;
  if (value.kind() == Json::Kind::String) {
    name = value.as_string();
  } else if (value.kind() == Json::Kind::Object) {
    auto& members = value.as_object();
    if (members.size() != 1) return read_error(invalid_value_text("map", "map with a single key"));
    name = members[0].first;
    payload = std::move(members[0].second);
  } else {
    return invalid_type(value, "string or map");
  }
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) return Tagged{i, std::move(payload)};
  return read_error(unknown_variant_text(name, names));
}

// An enumeration whose variants carry no data: only the string form or a null value.
template <class E>
ReadResult<E> read_unit_enum(Json& value) {
  auto tagged = read_tagged(value, variant_names<E>());
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  if (tagged->value && !tagged->value->is_null()) return invalid_type(*tagged->value, "unit");
  return static_cast<E>(tagged->index);
}

// A record read from an object (sorted keys) or an array (by position). `Fields` holds the
// partial record: `kNames` in declaration order, `kStruct` for messages, and read(i, value).
template <class Fields>
auto read_record(Json value, Fields fields = {}) -> ReadResult<decltype(std::declval<Fields>().finish())> {
  constexpr std::size_t kCount = Fields::kNames.size();
  if (value.kind() == Json::Kind::Object) {
    std::bitset<kCount> seen;
    for (Json::Member& member : value.as_object()) {
      for (std::size_t i = 0; i < kCount; ++i) {
        if (Fields::kNames[i] != member.first) continue;
        if (Unit read = fields.read(i, member.second); !read) return std::unexpected(std::move(read.error()));
        seen.set(i);
        break;
      }
    }
    for (std::size_t i = 0; i < kCount; ++i)
      if (!seen.test(i)) return read_error("missing field `" + std::string(Fields::kNames[i]) + "`");
    return fields.finish();
  }
  if (value.kind() == Json::Kind::Array) {
    Json::Array& items = value.as_array();
    for (std::size_t i = 0; i < kCount; ++i) {
      if (i >= items.size()) {
        return read_error("invalid length " + std::to_string(items.size()) + ", expected struct " +
                          std::string(Fields::kStruct) + " with " + std::to_string(kCount) + " elements");
      }
      if (Unit read = fields.read(i, items[i]); !read) return std::unexpected(std::move(read.error()));
    }
    if (items.size() > kCount)
      return read_error("invalid length " + std::to_string(items.size()) + ", expected fewer elements in array");
    return fields.finish();
  }
  return invalid_type(value, "struct " + std::string(Fields::kStruct));
}

// Stores a read value into a field, or passes the error on.
template <class T, class U>
Unit store(T& field, ReadResult<U> read) {
  if (!read) return std::unexpected(std::move(read.error()));
  field = std::move(*read);
  return {};
}

struct ByteSpanFields {
  static constexpr std::array<std::string_view, 2> kNames = {"start", "end"};
  static constexpr std::string_view kStruct = "ByteSpan";
  ByteSpan span;
  Unit read(std::size_t i, Json& value) { return store(i == 0 ? span.start : span.end, read_u64(value)); }
  ByteSpan finish() { return span; }
};

struct OccurrenceFields {
  static constexpr std::array<std::string_view, 4> kNames = {"file", "line", "col", "byte"};
  static constexpr std::string_view kStruct = "Occurrence";
  Occurrence occ;
  Unit read(std::size_t i, Json& value) {
    switch (i) {
      case 0: return store(occ.file, read_string(value));
      case 1: return store(occ.line, read_u32(value));
      case 2: return store(occ.col, read_u32(value));
      default: return store(occ.byte, read_u64(value));
    }
  }
  Occurrence finish() { return std::move(occ); }
};

struct SymbolFields {
  static constexpr std::array<std::string_view, 9> kNames = {"id",   "name", "kind", "visibility", "entry_points",
                                                             "file", "line", "span", "signature"};
  static constexpr std::string_view kStruct = "Symbol";
  SymbolIdJsonReader* ids = nullptr;  // null: a reader of its own
  Symbol symbol{};
  Unit read(std::size_t i, Json& value) {
    switch (i) {
      case 0: return store(symbol.id, ids ? ids->read(std::move(value)) : read_symbol_id_json(std::move(value)));
      case 1: return store(symbol.name, read_string(value));
      case 2: return store(symbol.kind, read_unit_enum<SymbolKind>(value));
      case 3: return store(symbol.visibility, read_unit_enum<Visibility>(value));
      case 4: return store(symbol.entry_points, read_list<EntryPoint>(value, read_entry_point_json));
      case 5: return store(symbol.file, read_string(value));
      case 6: return store(symbol.line, read_u32(value));
      case 7: return store(symbol.span, read_byte_span_json(std::move(value)));
      default: return store(symbol.signature, read_string(value));
    }
  }
  Symbol finish() { return std::move(symbol); }
};

struct EdgeFields {
  static constexpr std::array<std::string_view, 6> kNames = {"from",       "to",         "role",
                                                             "confidence", "provenance", "occ"};
  static constexpr std::string_view kStruct = "Edge";
  SymbolIdJsonReader* ids = nullptr;  // null: a reader of its own
  Edge edge{};
  Unit read(std::size_t i, Json& value) {
    switch (i) {
      case 0: return store(edge.from, ids ? ids->read(std::move(value)) : read_symbol_id_json(std::move(value)));
      case 1: return store(edge.to, ids ? ids->read(std::move(value)) : read_symbol_id_json(std::move(value)));
      case 2: return store(edge.role, read_unit_enum<RefRole>(value));
      case 3: return store(edge.confidence, read_unit_enum<Confidence>(value));
      case 4: return store(edge.provenance, read_unit_enum<Provenance>(value));
      default: return store(edge.occ, read_occurrence_json(std::move(value)));
    }
  }
  Edge finish() { return std::move(edge); }
};

struct GraphFields {
  static constexpr std::array<std::string_view, 2> kNames = {"symbols", "edges"};
  static constexpr std::string_view kStruct = "Vornik";
  SymbolIdJsonReader* ids = nullptr;  // shared by every identifier of the graph
  Vornik graph{};
  Unit read(std::size_t i, Json& value) {
    if (i == 0) {
      return store(graph.symbols, read_list<Symbol>(value, [this](Json item) {
                     return read_record(std::move(item), SymbolFields{.ids = ids});
                   }));
    }
    return store(graph.edges, read_list<Edge>(value, [this](Json item) {
                   return read_record(std::move(item), EdgeFields{.ids = ids});
                 }));
  }
  Vornik finish() { return std::move(graph); }
};

}  // namespace

ReadResult<Vornik> read_graph_json(Json value) {
  SymbolIdJsonReader ids;
  return read_record(std::move(value), GraphFields{.ids = &ids});
}
ReadResult<Symbol> read_symbol_json(Json value) { return read_record<SymbolFields>(std::move(value)); }
ReadResult<Edge> read_edge_json(Json value) { return read_record<EdgeFields>(std::move(value)); }
ReadResult<Occurrence> read_occurrence_json(Json value) { return read_record<OccurrenceFields>(std::move(value)); }
ReadResult<ByteSpan> read_byte_span_json(Json value) { return read_record<ByteSpanFields>(std::move(value)); }

ReadResult<EntryPoint> read_entry_point_json(Json value) {
  auto tagged = read_tagged(value, kEntryPointNames);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  if (tagged->index == 0) {
    if (tagged->value && !tagged->value->is_null()) return invalid_type(*tagged->value, "unit");
    return EntryPoint::main();
  }
  if (!tagged->value) return read_error(invalid_type_text("unit variant", "newtype variant"));
  auto route = read_string(*tagged->value);
  if (!route) return std::unexpected(std::move(route.error()));
  return EntryPoint::http_route(std::move(*route));
}

}  // namespace vornik::graph
