// Identifiers in JSON values: the three accepted shapes on the way in, the wire object on the way out.
#include "graph/json_id.hpp"

#include <limits>
#include <optional>

// GCC 12 warns of uninitialised vector members when a scalar Json moves (a false positive of
// std::variant's move constructor).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace vornik::graph {

namespace {

using symbol::SymbolIdWire;

// Only a UInt kind that fits 32 bits is accepted. A negative Int, a float, or 4294967296 all give
// none, and the callers report that as a shape mismatch, not a range error.
std::optional<std::uint32_t> wire_version(const Json& value) {
  if (value.kind() != Json::Kind::UInt || value.as_uint() > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  return static_cast<std::uint32_t>(value.as_uint());
}

// An optional text field: null is absent; anything but a string is a mismatch.
bool take_optional_text(Json& value, std::optional<std::string>& out) {
  if (value.is_null()) return true;
  if (value.kind() != Json::Kind::String) return false;
  // The text is moved out, so the input value is consumed. Callers pass members of a value they
  // own.
  out = std::move(value.as_string());
  return true;
}

// Members arrive in ascending key order ("file", "lang", "scip", "version"), and a bad type in any
// of them ends the walk at once. Each key appears at most once, so the flags need no duplicate
// check. The two required keys are checked only after the walk: {"scip":"x"} walks cleanly, then
// fails for the missing version.
std::optional<SymbolIdWire> wire_from_object(Json::Object& members) {
  SymbolIdWire wire;
  bool has_version = false;
  bool has_scip = false;
  for (Json::Member& member : members) {
    Json& value = member.second;
    if (member.first == "version") {
      auto version = wire_version(value);
      if (!version) return std::nullopt;
      wire.version = *version;
      has_version = true;
    } else if (member.first == "scip") {
      if (value.kind() != Json::Kind::String) return std::nullopt;
      wire.scip = std::move(value.as_string());
      has_scip = true;
    } else if (member.first == "lang") {
      if (!take_optional_text(value, wire.lang)) return std::nullopt;
    } else if (member.first == "file") {
      if (!take_optional_text(value, wire.file)) return std::nullopt;
    } else {
      return std::nullopt;  // unknown keys are refused, not skipped
    }
  }
  if (!has_version || !has_scip) return std::nullopt;
  return wire;
}

// Positional form [version, scip, lang?, file?] with two to four items. [1,"s"] has neither lang
// nor file. [1,"s",null,"f.rs"] has only a file, because null counts as absent.
std::optional<SymbolIdWire> wire_from_array(Json::Array& items) {
  if (items.size() < 2 || items.size() > 4) return std::nullopt;
  SymbolIdWire wire;
  auto version = wire_version(items[0]);
  if (!version || items[1].kind() != Json::Kind::String) return std::nullopt;
  wire.version = *version;
  wire.scip = std::move(items[1].as_string());
  if (items.size() > 2 && !take_optional_text(items[2], wire.lang)) return std::nullopt;
  if (items.size() > 3 && !take_optional_text(items[3], wire.file)) return std::nullopt;
  return wire;
}

}  // namespace

// A fresh reader per call, so its cache of made identifiers lasts only for this one value.
ReadResult<SymbolId> read_symbol_id_json(Json value) { return SymbolIdJsonReader().read(std::move(value)); }

ReadResult<SymbolId> SymbolIdJsonReader::read(Json value) {
  // A display string goes straight to the parser and never touches read_wire's cache.
  if (value.kind() == Json::Kind::String) {
    auto parsed = SymbolId::from_scip_string(value.as_string());
    if (!parsed) return read_error(std::string(symbol::to_text(parsed.error())));
    return std::move(*parsed);
  }
  std::optional<SymbolIdWire> wire;
  if (value.kind() == Json::Kind::Object) {
    wire = wire_from_object(value.as_object());
  } else if (value.kind() == Json::Kind::Array) {
    wire = wire_from_array(value.as_array());
  }
  // Null, booleans and numbers leave wire empty. A wrong field type inside a well-shaped object
  // also lands here, so every such case gets this one text, not a field-specific one.
  if (!wire) return read_error(std::string(kUntaggedInputText));
  // The views point into wire's own strings, which stay alive until read_wire returns.
  const auto view = [](const std::optional<std::string>& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
  };
  return read_wire(wire->version, wire->scip, view(wire->lang), view(wire->file));
}

ReadResult<SymbolId> SymbolIdJsonReader::read_wire(std::uint32_t version, std::string_view scip,
                                                   std::optional<std::string_view> lang,
                                                   std::optional<std::string_view> file) {
  // The key holds every field: the version, which optional fields are present, and the texts.
  std::string& key = key_;
  // Example: version 1, lang "rust", no file, scip "a b" gives "1L-4:rusta b". The L/F flags keep
  // an absent text apart from an empty one. The length prefixes fix where lang and file end, so
  // scip can be appended last without a prefix.
  key.clear();
  key.append(std::to_string(version));
  key.push_back(lang ? 'L' : '-');
  key.push_back(file ? 'F' : '-');
  for (const std::optional<std::string_view>& part : {lang, file}) {
    if (!part) continue;
    key.append(std::to_string(part->size()));
    key.push_back(':');
    key.append(*part);
  }
  key.append(scip);
  // A record met before returns the identifier stored for it, with no second conversion.
  if (auto it = made_.find(key); it != made_.end()) return it->second;
  SymbolIdWire wire;
  wire.version = version;
  wire.scip = std::string(scip);
  if (lang) wire.lang = std::string(*lang);
  if (file) wire.file = std::string(*file);
  auto id = SymbolId::try_from_wire(std::move(wire));
  // Failures are not stored, so the same bad record is converted and fails again each time it is
  // met.
  if (!id) return read_error(id.error().text());
  // The key is copied into the map, which leaves key_ free for reuse on the next call.
  made_.emplace(key, *id);
  return std::move(*id);
}

Json symbol_id_to_json(const SymbolId& id) {
  SymbolIdWire wire = id.to_wire();
  Json::Object members;
  members.reserve(3);
  // Already in ascending key order: "file" or "lang", then "scip", then "version".
  if (wire.file) members.emplace_back("file", Json(std::move(*wire.file)));
  if (wire.lang) members.emplace_back("lang", Json(std::move(*wire.lang)));
  members.emplace_back("scip", Json(std::move(wire.scip)));
  // The explicit uint64_t selects the UInt constructor, which wire_version requires on reading
  // back. A bare uint32_t would be ambiguous among the bool, integer and double constructors.
  members.emplace_back("version", Json(std::uint64_t{wire.version}));
  return Json::object(std::move(members));
}

Json confidence_to_json(Confidence confidence) { return Json(std::string(name_of(confidence))); }

void put_symbol_id_json(Json& object, std::string key, const SymbolId& id) {
  // put replaces any value already under key.
  object.put(std::move(key), symbol_id_to_json(id));
}

}  // namespace vornik::graph
