// The value model every subsystem exchanges: per-file facts, the resolved graph,
// edge identity and the closed enumerations that classify them.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/out_of_line_text.hpp"
#include "graph/shared_text.hpp"
#include "symbol/id.hpp"

namespace vornik::graph {

using symbol::SymbolId;

// Enumerations: values are numbered from 0 in declaration order, which is also their order.
enum class SymbolKind : std::uint8_t {
  Function, Method, Struct, Enum, Field, Variant, Trait, Interface, Class, TypeAlias,
  Const, Static, Module, Impl, Table, View, Column, Resource, Other,
};
enum class Visibility : std::uint8_t { Public, Internal, Protected, Private, Unknown };
enum class RefRole : std::uint8_t { Call, IsImplementation, Import, ModuleRef, TypeRef, Read, Write };
enum class TypeRefContext : std::uint8_t { ParameterType, ReturnType, Field, GenericArg, Attribute, Other };
enum class ScopeKind : std::uint8_t { Module, Function, Block, Type, Other };
enum class BindingKind : std::uint8_t { Local, Param, Import, Definition };
enum class Confidence : std::uint8_t { Heuristic, NameOnly, Scoped, Exact };
enum class Provenance : std::uint8_t {
  SymbolTable, ScopeGraph, FfiBridge, Conformance, NormalizedName, External, CrossArtifact, LocalType,
};
enum class FfiAbi : std::uint8_t { C, Python, Wasm, NodeApi, Jni };

// Variant names exactly as the dictionary form writes them, indexed by value.
inline constexpr std::array<std::string_view, 19> kSymbolKindNames = {
    "Function", "Method", "Struct", "Enum",  "Field", "Variant", "Trait",    "Interface", "Class", "TypeAlias",
    "Const",    "Static", "Module", "Impl",  "Table", "View",    "Column",   "Resource",  "Other"};
inline constexpr std::array<std::string_view, 5> kVisibilityNames = {"Public", "Internal", "Protected", "Private",
                                                                     "Unknown"};
inline constexpr std::array<std::string_view, 7> kRefRoleNames = {"Call",    "IsImplementation", "Import", "ModuleRef",
                                                                  "TypeRef", "Read",             "Write"};
inline constexpr std::array<std::string_view, 6> kTypeRefContextNames = {"ParameterType", "ReturnType", "Field",
                                                                         "GenericArg",    "Attribute",  "Other"};
inline constexpr std::array<std::string_view, 5> kScopeKindNames = {"Module", "Function", "Block", "Type", "Other"};
inline constexpr std::array<std::string_view, 4> kBindingKindNames = {"Local", "Param", "Import", "Definition"};
inline constexpr std::array<std::string_view, 4> kConfidenceNames = {"Heuristic", "NameOnly", "Scoped", "Exact"};
inline constexpr std::array<std::string_view, 8> kProvenanceNames = {
    "SymbolTable", "ScopeGraph", "FfiBridge", "Conformance", "NormalizedName", "External", "CrossArtifact", "LocalType"};
inline constexpr std::array<std::string_view, 5> kFfiAbiNames = {"C", "Python", "Wasm", "NodeApi", "Jni"};
inline constexpr std::array<std::string_view, 2> kEntryPointNames = {"Main", "HttpRoute"};
inline constexpr std::array<std::string_view, 3> kBindingTargetNames = {"Local", "Import", "Def"};

template <class E>
constexpr const auto& variant_names() noexcept;
template <> constexpr const auto& variant_names<SymbolKind>() noexcept { return kSymbolKindNames; }
template <> constexpr const auto& variant_names<Visibility>() noexcept { return kVisibilityNames; }
template <> constexpr const auto& variant_names<RefRole>() noexcept { return kRefRoleNames; }
template <> constexpr const auto& variant_names<TypeRefContext>() noexcept { return kTypeRefContextNames; }
template <> constexpr const auto& variant_names<ScopeKind>() noexcept { return kScopeKindNames; }
template <> constexpr const auto& variant_names<BindingKind>() noexcept { return kBindingKindNames; }
template <> constexpr const auto& variant_names<Confidence>() noexcept { return kConfidenceNames; }
template <> constexpr const auto& variant_names<Provenance>() noexcept { return kProvenanceNames; }
template <> constexpr const auto& variant_names<FfiAbi>() noexcept { return kFfiAbiNames; }

/// The variant name of a plain enumeration value ("NameOnly").
template <class E>
constexpr std::string_view name_of(E value) noexcept {
  return variant_names<E>()[static_cast<std::size_t>(value)];
}
/// The value whose variant name is exactly `name`; none otherwise.
template <class E>
constexpr std::optional<E> from_name(std::string_view name) noexcept {
  const auto& names = variant_names<E>();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<E>(i);
  return std::nullopt;
}

struct EntryPoint {
  enum class Kind : std::uint8_t { Main, HttpRoute };
  Kind kind = Kind::Main;
  std::string route;  // HttpRoute only

  static EntryPoint main() { return {}; }
  static EntryPoint http_route(std::string route) { return {Kind::HttpRoute, std::move(route)}; }
  friend bool operator==(const EntryPoint&, const EntryPoint&) = default;
};

struct BindingTarget {
  enum class Kind : std::uint8_t { Local, Import, Def };
  Kind kind = Kind::Local;
  std::string import_path;  // Import only
  SymbolId def;             // Def only

  static BindingTarget local() { return {}; }
  static BindingTarget import(std::string path) { return {Kind::Import, std::move(path), {}}; }
  static BindingTarget definition(SymbolId id) { return {Kind::Def, {}, std::move(id)}; }
  friend bool operator==(const BindingTarget& a, const BindingTarget& b) noexcept {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
      case Kind::Local: return true;
      case Kind::Import: return a.import_path == b.import_path;
      case Kind::Def: return a.def == b.def;
    }
    return false;
  }
};

struct ByteSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const ByteSpan&, const ByteSpan&) = default;
};

struct Occurrence {
  SharedText file;  // the same block for every record of one file
  std::uint32_t line = 0;
  std::uint32_t col = 0;
  std::uint64_t byte = 0;
  friend bool operator==(const Occurrence&, const Occurrence&) = default;
};

struct Symbol {
  SymbolId id;
  std::string name;
  SymbolKind kind = SymbolKind::Other;
  Visibility visibility = Visibility::Unknown;
  std::vector<EntryPoint> entry_points;
  SharedText file;
  std::uint32_t line = 0;
  ByteSpan span;
  std::string signature;
  friend bool operator==(const Symbol&, const Symbol&) = default;
};

// The fields every pass over references reads (name, occurrence, role and flags) come first, in 64
// bytes; the scope and qualifier next. The import-only texts are kept out of line, 8 bytes each
// where most references leave them empty. Lists of these records run to millions, and a pass that
// reads a few fields fetches one or two lines a record instead of three.
struct Reference {
  std::string name;
  Occurrence occ;
  RefRole role = RefRole::Call;
  bool is_reexport = false;
  std::optional<TypeRefContext> type_ref_ctx;
  bool cross_artifact = false;
  bool self_receiver = false;
  std::optional<std::uint64_t> scope;
  std::optional<std::string> qualifier;
  OutOfLineText from_path;
  OutOfLineText source_module;
  OutOfLineText imported_name;
  friend bool operator==(const Reference&, const Reference&) = default;
};

struct Scope {
  std::optional<std::uint64_t> parent;
  ByteSpan span;
  ScopeKind kind = ScopeKind::Other;
  friend bool operator==(const Scope&, const Scope&) = default;
};

struct Binding {
  std::uint64_t scope = 0;
  std::string name;
  std::uint64_t intro = 0;
  BindingKind kind = BindingKind::Local;
  BindingTarget target;
  std::optional<std::string> type_name;
  friend bool operator==(const Binding&, const Binding&) = default;
};

struct FfiExport {
  SymbolId symbol;
  FfiAbi abi = FfiAbi::C;
  std::string export_name;
  friend bool operator==(const FfiExport&, const FfiExport&) = default;
};

struct FileFacts {
  std::string file;
  std::string lang;
  std::vector<Symbol> symbols;
  std::vector<Reference> references;
  std::vector<Scope> scopes;
  std::vector<Binding> bindings;
  std::vector<FfiExport> ffi_exports;
  friend bool operator==(const FileFacts&, const FileFacts&) = default;
};

/// The identity of an edge; confidence, line and column are not part of it.
struct EdgeKey {
  SymbolId from;
  SymbolId to;
  RefRole role = RefRole::Call;
  std::string occurrence_file;
  std::uint64_t occurrence_byte = 0;
  Provenance provenance = Provenance::SymbolTable;

  friend bool operator==(const EdgeKey&, const EdgeKey&) = default;
  /// The canonical edge order: from, to, role, file bytewise, byte, provenance.
  friend std::strong_ordering operator<=>(const EdgeKey& a, const EdgeKey& b) noexcept;
  /// EdgeKey { from: SymbolId(..), to: .., role: Read, occurrence_file: "a.rs", occurrence_byte: 17, provenance: .. }
  std::string debug_text() const;
};

struct Edge {
  SymbolId from;
  SymbolId to;
  RefRole role = RefRole::Call;
  Confidence confidence = Confidence::Heuristic;
  Provenance provenance = Provenance::SymbolTable;
  Occurrence occ;

  EdgeKey key() const { return {from, to, role, occ.file, occ.byte, provenance}; }
  friend bool operator==(const Edge&, const Edge&) = default;
};

/// The resolved graph.
struct Vornik {
  std::vector<Symbol> symbols;
  std::vector<Edge> edges;

  Vornik() = default;
  Vornik(std::vector<Symbol> symbols, std::vector<Edge> edges) noexcept
      : symbols(std::move(symbols)), edges(std::move(edges)) {}
  Vornik(const Vornik&) = default;
  Vornik(Vornik&&) noexcept = default;
  Vornik& operator=(const Vornik&) = default;
  Vornik& operator=(Vornik&&) noexcept = default;
  /// Lets go of the edges' targets first, each one's scattered block fetched a few edges ahead.
  ~Vornik();
  friend bool operator==(const Vornik&, const Vornik&) = default;
};

}  // namespace vornik::graph
