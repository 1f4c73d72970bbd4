// The lossless wire record of an identifier: its display string plus the language or file.
#include "symbol/id.hpp"

namespace vornik::symbol {

// Only UnsupportedVersion uses version and only InvalidScip uses parse_error; the other kinds have
// fixed messages.
std::string SymbolIdWireError::text() const {
  switch (kind) {
    case Kind::UnsupportedVersion: return "unsupported SymbolId wire version " + std::to_string(version);
    case Kind::InvalidScip: return "invalid SCIP symbol: " + std::string(to_text(parse_error));
    case Kind::InvalidGlobalWire: return "global SymbolId wire requires lang and forbids file";
    case Kind::InvalidLocalWire: return "local SymbolId wire requires file and forbids lang";
  }
  return {};
}

// The display string lacks a global's lang and a local's file, so the record sets exactly one of
// them beside it; try_from_wire demands that same split.
SymbolIdWire SymbolId::to_wire() const {
  SymbolIdWire wire;
  wire.version = 1;
  wire.scip = to_scip_string();
  if (const auto* local = as_local()) {
    wire.file = local->file;
  } else {
    wire.lang = as_global()->lang;
  }
  return wire;
}

std::expected<SymbolId, SymbolIdWireError> SymbolId::try_from_wire(SymbolIdWire wire) {
  using Kind = SymbolIdWireError::Kind;
  // The version is refused before the display string is looked at.
  if (wire.version != 1) return std::unexpected(SymbolIdWireError{Kind::UnsupportedVersion, wire.version});
  auto parsed = from_scip_string(wire.scip);
  if (!parsed) return std::unexpected(SymbolIdWireError{Kind::InvalidScip, 0, parsed.error()});

  // A local takes its file from the record and its id from the parsed text; a record with no file,
  // or with a lang, is refused.
  if (const auto* local = parsed->as_local()) {
    if (!wire.file || wire.lang) return std::unexpected(SymbolIdWireError{Kind::InvalidLocalWire});
    return SymbolId::local(std::move(*wire.file), local->id);
  }
  if (!wire.lang || wire.file) return std::unexpected(SymbolIdWireError{Kind::InvalidGlobalWire});
  // Copies the parsed global and sets lang from the record, as from_scip_string leaves it empty.
  GlobalRepr global = *parsed->as_global();
  global.lang = std::move(*wire.lang);
  return from_repr(std::move(global));
}

}  // namespace vornik::symbol
