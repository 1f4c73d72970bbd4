// Small builders for resolver fixtures: files with symbols, references, scopes and bindings, and
// a one-line text per edge so that expectations read like the graph they describe.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "graph/types.hpp"

namespace vornik::resolve::fixture {

using graph::Binding;
using graph::BindingKind;
using graph::BindingTarget;
using graph::ByteSpan;
using graph::Confidence;
using graph::FileFacts;
using graph::Provenance;
using graph::Reference;
using graph::RefRole;
using graph::Scope;
using graph::Symbol;
using graph::SymbolId;
using graph::SymbolKind;
using graph::TypeRefContext;
using symbol::Descriptor;

/// A global identifier: one Namespace per element of `namespaces`, then `last`.
SymbolId global_id(const std::vector<std::string>& namespaces, Descriptor last);

class FileBuilder {
 public:
  explicit FileBuilder(std::string path, std::string lang = "rust");

  /// A symbol with the given steps; returns its identifier.
  SymbolId symbol(std::string name, SymbolKind kind, ByteSpan span, std::vector<Descriptor> steps);
  /// A function `namespaces::name` (steps: the namespaces, then a Term).
  SymbolId function(std::string name, ByteSpan span, const std::vector<std::string>& namespaces = {});
  /// A type-like symbol (steps: the namespaces, then a Type).
  SymbolId type(std::string name, SymbolKind kind, ByteSpan span, const std::vector<std::string>& namespaces = {});
  /// A module named by its last namespace (steps: one Namespace each).
  SymbolId module(const std::vector<std::string>& namespaces, ByteSpan span);

  /// A reference at `byte` (line 1, column = byte); the returned record is valid until the next reference.
  Reference& ref(std::string name, RefRole role, std::uint64_t byte);
  /// A scope; returns its index.
  std::uint64_t scope(std::optional<std::uint64_t> parent, ByteSpan span);
  Binding& bind(std::uint64_t scope, std::string name, std::uint64_t intro, BindingKind kind,
                BindingTarget target = BindingTarget::local());

  FileFacts& facts() { return facts_; }
  const std::string& path() const { return facts_.file; }
  operator const FileFacts&() const { return facts_; }

 private:
  FileFacts facts_;
};

/// The short label of an identifier: its step names joined by "::", or a local id text.
std::string label(const SymbolId& id);
/// "from -> to Role Confidence Provenance @byte" per edge, in graph order.
std::vector<std::string> edge_lines(const graph::Vornik& graph);
/// The labels of the graph's symbols, in order.
std::vector<std::string> symbol_labels(const graph::Vornik& graph);

}  // namespace vornik::resolve::fixture
