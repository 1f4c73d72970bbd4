// File: the fields of each record's dictionary and JSON forms, named once for every reader.
//
//   enum class ByteSpanField : std::uint8_t { Start, End };
//   inline constexpr auto kByteSpanFields =
//       field_table<ByteSpanField>({{ByteSpanField::Start, "start"}, {ByteSpanField::End, "end"}});
//
// A reader finds a key's field with `find` and switches over the field enumeration with no
// `default:`, so a field named in a table that a reader does not read stops the build
// (-Werror=switch). A table lists the enumerators in declaration order, each once, or it does not
// compile, so a name cannot stand for another field; its order is the order of the array form
// and of the check for absent fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "graph/read_error.hpp"

namespace vornik::graph {

/// Whether a reader reports a field's absence.
enum class Presence : std::uint8_t { Required, Optional };

template <class Field>
struct FieldName {
  Field field;
  std::string_view name;
  Presence presence = Presence::Required;
};

/// A record's field names by position: names[i] names the enumerator of value i.
template <class Field, std::size_t N>
struct FieldTable {
  std::array<std::string_view, N> names{};
  std::array<bool, N> required{};

  static constexpr std::size_t size() noexcept { return N; }
  static constexpr Field field(std::size_t index) noexcept { return static_cast<Field>(index); }

  /// The position of the field called `key`; none when the record has no such field.
  constexpr std::optional<std::size_t> find(std::string_view key) const noexcept {
    for (std::size_t i = 0; i < N; ++i)
      if (names[i] == key) return i;
    return std::nullopt;
  }
};

/// The table of `fields`, which must list the enumerators of `Field` in order, each once (the
/// build stops otherwise).
template <class Field, std::size_t N>
consteval FieldTable<Field, N> field_table(const FieldName<Field> (&fields)[N]) {
  FieldTable<Field, N> table;
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(fields[i].field) != i) throw "a field table lists its enumerators in order, each once";
    table.names[i] = fields[i].name;
    table.required[i] = fields[i].presence == Presence::Required;
  }
  return table;
}

/// Where a reader's switch over all of a record's fields ends: no table gives another value.
inline std::unexpected<ReadError> unknown_field() { return read_error("unknown field"); }

enum class ByteSpanField : std::uint8_t { Start, End };
inline constexpr auto kByteSpanFields =
    field_table<ByteSpanField>({{ByteSpanField::Start, "start"}, {ByteSpanField::End, "end"}});

enum class OccurrenceField : std::uint8_t { File, Line, Col, Byte };
inline constexpr auto kOccurrenceFields = field_table<OccurrenceField>({
    {OccurrenceField::File, "file"},
    {OccurrenceField::Line, "line"},
    {OccurrenceField::Col, "col"},
    {OccurrenceField::Byte, "byte"},
});

enum class SymbolField : std::uint8_t { Id, Name, Kind, Visibility, EntryPoints, File, Line, Span, Signature };
inline constexpr auto kSymbolFields = field_table<SymbolField>({
    {SymbolField::Id, "id"},
    {SymbolField::Name, "name"},
    {SymbolField::Kind, "kind"},
    {SymbolField::Visibility, "visibility"},
    {SymbolField::EntryPoints, "entry_points"},
    {SymbolField::File, "file"},
    {SymbolField::Line, "line"},
    {SymbolField::Span, "span"},
    {SymbolField::Signature, "signature"},
});

enum class EdgeField : std::uint8_t { From, To, Role, Confidence, Provenance, Occ };
inline constexpr auto kEdgeFields = field_table<EdgeField>({
    {EdgeField::From, "from"},
    {EdgeField::To, "to"},
    {EdgeField::Role, "role"},
    {EdgeField::Confidence, "confidence"},
    {EdgeField::Provenance, "provenance"},
    {EdgeField::Occ, "occ"},
});

enum class GraphField : std::uint8_t { Symbols, Edges };
inline constexpr auto kGraphFields =
    field_table<GraphField>({{GraphField::Symbols, "symbols"}, {GraphField::Edges, "edges"}});

enum class ScopeField : std::uint8_t { Parent, Span, Kind };
inline constexpr auto kScopeFields = field_table<ScopeField>({
    {ScopeField::Parent, "parent", Presence::Optional},
    {ScopeField::Span, "span"},
    {ScopeField::Kind, "kind"},
});

enum class ReferenceField : std::uint8_t {
  Name, Occ, Role, SourceModule, FromPath, ImportedName, IsReexport, Qualifier, Scope, TypeRefCtx, CrossArtifact,
  SelfReceiver,
};
inline constexpr auto kReferenceFields = field_table<ReferenceField>({
    {ReferenceField::Name, "name"},
    {ReferenceField::Occ, "occ"},
    {ReferenceField::Role, "role"},
    {ReferenceField::SourceModule, "source_module", Presence::Optional},
    {ReferenceField::FromPath, "from_path", Presence::Optional},
    {ReferenceField::ImportedName, "imported_name", Presence::Optional},
    {ReferenceField::IsReexport, "is_reexport", Presence::Optional},
    {ReferenceField::Qualifier, "qualifier", Presence::Optional},
    {ReferenceField::Scope, "scope", Presence::Optional},
    {ReferenceField::TypeRefCtx, "type_ref_ctx", Presence::Optional},
    {ReferenceField::CrossArtifact, "cross_artifact", Presence::Optional},
    {ReferenceField::SelfReceiver, "self_receiver", Presence::Optional},
});

enum class BindingField : std::uint8_t { Scope, Name, Intro, Kind, Target, TypeName };
inline constexpr auto kBindingFields = field_table<BindingField>({
    {BindingField::Scope, "scope"},
    {BindingField::Name, "name"},
    {BindingField::Intro, "intro"},
    {BindingField::Kind, "kind"},
    {BindingField::Target, "target"},
    {BindingField::TypeName, "type_name", Presence::Optional},
});

enum class FfiExportField : std::uint8_t { Symbol, Abi, ExportName };
inline constexpr auto kFfiExportFields = field_table<FfiExportField>({
    {FfiExportField::Symbol, "symbol"},
    {FfiExportField::Abi, "abi"},
    {FfiExportField::ExportName, "export_name"},
});

enum class FileFactsField : std::uint8_t { File, Lang, Symbols, References, Scopes, Bindings, FfiExports };
inline constexpr auto kFileFactsFields = field_table<FileFactsField>({
    {FileFactsField::File, "file"},
    {FileFactsField::Lang, "lang"},
    {FileFactsField::Symbols, "symbols"},
    {FileFactsField::References, "references"},
    {FileFactsField::Scopes, "scopes"},
    {FileFactsField::Bindings, "bindings"},
    {FileFactsField::FfiExports, "ffi_exports"},
});

}  // namespace vornik::graph
