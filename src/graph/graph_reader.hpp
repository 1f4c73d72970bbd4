// File: the rules of reading a resolved graph, written once over a way of reaching values.
//
//   GraphReader<JsonAccess> reader{JsonAccess{...}};    // a JSON value (read_graph.cpp)
//   ReadResult<Vornik> graph = reader.graph(&value);
//
// Records come as an object (its entries in the order the access gives them; a JSON object
// gives them in sorted key order) or as an array of their field values; enumerations as a name
// or a one-entry object; the first absent field is reported in declaration order. The access
// gives the shape of a value, its scalars, its entries and items, its identifiers and the
// description used in messages. An access that reads in another order than the JSON one (the
// Python objects) reports a fault's existence faithfully, but not necessarily the first fault.
#pragma once

#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/read_error.hpp"
#include "graph/record_fields.hpp"
#include "graph/types.hpp"

namespace vornik::graph {

/// The shapes the rules tell apart; every other value is Scalar.
enum class ValueShape : std::uint8_t { Object, Array, String, Null, Scalar };

template <class Access>
class GraphReader {
 public:
  using Value = typename Access::Value;
  using Unit = std::expected<void, ReadError>;

  explicit GraphReader(Access access) : access_(std::move(access)) {}
  Access& access() noexcept { return access_; }

  ReadResult<Vornik> graph(Value value) { return record<GraphFields>(value); }
  ReadResult<Symbol> symbol(Value value) { return record<SymbolFields>(value); }
  ReadResult<Edge> edge(Value value) { return record<EdgeFields>(value); }
  ReadResult<Occurrence> occurrence(Value value) { return record<OccurrenceFields>(value); }
  ReadResult<ByteSpan> byte_span(Value value) { return record<ByteSpanFields>(value); }

  ReadResult<EntryPoint> entry_point(Value value) {
    std::size_t index = 0;
    Value payload{};
    bool has_payload = false;
    if (Unit tag = tagged(value, kEntryPointNames, index, payload, has_payload); !tag) return fail(tag);
    if (index == 0) {
      if (has_payload && access_.shape(payload) != ValueShape::Null) return invalid_type(payload, "unit");
      return EntryPoint::main();
    }
    if (!has_payload) return read_error(invalid_type_text("unit variant", "newtype variant"));
    auto route = access_.string(payload);
    if (!route) return std::unexpected(std::move(route.error()));
    return EntryPoint::http_route(std::move(*route));
  }

 private:
  static std::unexpected<ReadError> fail(Unit& failed) { return std::unexpected(std::move(failed.error())); }

  std::unexpected<ReadError> invalid_type(Value value, std::string_view expected) {
    return read_error(invalid_type_text(access_.describe(value), expected));
  }

  template <class T, class ReadItem>
  ReadResult<std::vector<T>> list(Value value, ReadItem read_item) {
    if (access_.shape(value) != ValueShape::Array) return invalid_type(value, "a sequence");
    const std::size_t count = access_.size(value);
    std::vector<T> items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      auto read = read_item(access_.item(value, i));
      if (!read) return std::unexpected(std::move(read.error()));
      items.push_back(std::move(*read));
    }
    return items;
  }

  // An enumeration value: the variant's index and, in the one-entry form, its value.
  template <std::size_t N>
  Unit tagged(Value value, const std::array<std::string_view, N>& names, std::size_t& index, Value& payload,
              bool& has_payload) {
    std::string_view name;
    switch (access_.shape(value)) {
      case ValueShape::String: {
        auto text = access_.text(value);
        if (!text) return std::unexpected(std::move(text.error()));
        name = *text;
        break;
      }
      case ValueShape::Object: {
        if (access_.size(value) != 1) return read_error(invalid_value_text("map", "map with a single key"));
        auto only = access_.only_entry(value, payload);
        if (!only) return std::unexpected(std::move(only.error()));
        name = *only;
        has_payload = true;
        break;
      }
      case ValueShape::Array:
      case ValueShape::Null:
      case ValueShape::Scalar: return invalid_type(value, "string or map");
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (names[i] != name) continue;
      index = i;
      return {};
    }
    return read_error(unknown_variant_text(name, names));
  }

  // An enumeration whose variants carry no data: the string form or a null value.
  template <class E>
  ReadResult<E> unit_enum(Value value) {
    if (auto known = access_.template known_variant<E>(value)) return *known;
    std::size_t index = 0;
    Value payload{};
    bool has_payload = false;
    if (Unit tag = tagged(value, variant_names<E>(), index, payload, has_payload); !tag) return fail(tag);
    if (has_payload && access_.shape(payload) != ValueShape::Null) return invalid_type(payload, "unit");
    return static_cast<E>(index);
  }

  // A record from an object (entries as the access orders them) or an array (by position).
  // `Fields` holds the partial record: kFields (record_fields.hpp), kStruct, read(field, value).
  template <class Fields>
  auto record(Value value) -> ReadResult<decltype(std::declval<Fields>().finish())> {
    constexpr auto& kFields = Fields::kFields;
    constexpr std::size_t kCount = kFields.size();
    Fields fields{};
    const ValueShape shape = access_.shape(value);
    if (shape == ValueShape::Object) {
      std::bitset<kCount> seen;
      Unit entries = access_.for_each_entry(value, [&](std::string_view key, Value field) -> Unit {
        const std::optional<std::size_t> at = kFields.find(key);
        if (!at) return access_.skip(field);
        seen.set(*at);
        return fields.read(*this, kFields.field(*at), field);
      });
      if (!entries) return fail(entries);
      for (std::size_t i = 0; i < kCount; ++i) {
        if (kFields.required[i] && !seen.test(i))
          return read_error("missing field `" + std::string(kFields.names[i]) + "`");
      }
      return fields.finish();
    }
    if (shape == ValueShape::Array) {
      const std::size_t size = access_.size(value);
      for (std::size_t i = 0; i < kCount; ++i) {
        if (i >= size) {
          return read_error("invalid length " + std::to_string(size) + ", expected struct " +
                            std::string(Fields::kStruct) + " with " + std::to_string(kCount) + " elements");
        }
        if (Unit read = fields.read(*this, kFields.field(i), access_.item(value, i)); !read) return fail(read);
      }
      if (size > kCount) return read_error("invalid length " + std::to_string(size) + ", expected fewer elements in array");
      return fields.finish();
    }
    return invalid_type(value, "struct " + std::string(Fields::kStruct));
  }

  // Stores a read value into a field, or passes the error on.
  template <class T, class U>
  static Unit store(T& field, ReadResult<U> read) {
    if (!read) return std::unexpected(std::move(read.error()));
    field = std::move(*read);
    return {};
  }

  struct ByteSpanFields {
    static constexpr const auto& kFields = kByteSpanFields;
    static constexpr std::string_view kStruct = "ByteSpan";
    ByteSpan span;
    Unit read(GraphReader& r, ByteSpanField field, Value value) {
      switch (field) {
        case ByteSpanField::Start: return store(span.start, r.access_.u64(value));
        case ByteSpanField::End: return store(span.end, r.access_.u64(value));
      }
      return unknown_field();
    }
    ByteSpan finish() { return span; }
  };

  struct OccurrenceFields {
    static constexpr const auto& kFields = kOccurrenceFields;
    static constexpr std::string_view kStruct = "Occurrence";
    Occurrence occ;
    Unit read(GraphReader& r, OccurrenceField field, Value value) {
      switch (field) {
        case OccurrenceField::File: return store(occ.file, r.access_.string(value));
        case OccurrenceField::Line: return store(occ.line, r.access_.u32(value));
        case OccurrenceField::Col: return store(occ.col, r.access_.u32(value));
        case OccurrenceField::Byte: return store(occ.byte, r.access_.u64(value));
      }
      return unknown_field();
    }
    Occurrence finish() { return std::move(occ); }
  };

  struct SymbolFields {
    static constexpr const auto& kFields = kSymbolFields;
    static constexpr std::string_view kStruct = "Symbol";
    Symbol symbol{};
    Unit read(GraphReader& r, SymbolField field, Value value) {
      switch (field) {
        case SymbolField::Id: return store(symbol.id, r.access_.id(value));
        case SymbolField::Name: return store(symbol.name, r.access_.string(value));
        case SymbolField::Kind: return store(symbol.kind, r.template unit_enum<SymbolKind>(value));
        case SymbolField::Visibility: return store(symbol.visibility, r.template unit_enum<Visibility>(value));
        case SymbolField::EntryPoints:
          return store(symbol.entry_points,
                       r.template list<EntryPoint>(value, [&r](Value item) { return r.entry_point(item); }));
        case SymbolField::File: return store(symbol.file, r.access_.string(value));
        case SymbolField::Line: return store(symbol.line, r.access_.u32(value));
        case SymbolField::Span: return store(symbol.span, r.byte_span(value));
        case SymbolField::Signature: return store(symbol.signature, r.access_.string(value));
      }
      return unknown_field();
    }
    Symbol finish() { return std::move(symbol); }
  };

  struct EdgeFields {
    static constexpr const auto& kFields = kEdgeFields;
    static constexpr std::string_view kStruct = "Edge";
    Edge edge{};
    Unit read(GraphReader& r, EdgeField field, Value value) {
      switch (field) {
        case EdgeField::From: return store(edge.from, r.access_.id(value));
        case EdgeField::To: return store(edge.to, r.access_.id(value));
        case EdgeField::Role: return store(edge.role, r.template unit_enum<RefRole>(value));
        case EdgeField::Confidence: return store(edge.confidence, r.template unit_enum<Confidence>(value));
        case EdgeField::Provenance: return store(edge.provenance, r.template unit_enum<Provenance>(value));
        case EdgeField::Occ: return store(edge.occ, r.occurrence(value));
      }
      return unknown_field();
    }
    Edge finish() { return std::move(edge); }
  };

  struct GraphFields {
    static constexpr const auto& kFields = kGraphFields;
    static constexpr std::string_view kStruct = "Vornik";
    Vornik graph{};
    Unit read(GraphReader& r, GraphField field, Value value) {
      switch (field) {
        case GraphField::Symbols:
          return store(graph.symbols, r.template list<Symbol>(value, [&r](Value item) { return r.symbol(item); }));
        case GraphField::Edges:
          return store(graph.edges, r.template list<Edge>(value, [&r](Value item) { return r.edge(item); }));
      }
      return unknown_field();
    }
    Vornik finish() { return std::move(graph); }
  };

  Access access_;
};

}  // namespace vornik::graph
