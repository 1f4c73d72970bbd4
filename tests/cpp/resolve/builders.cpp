#include "resolve/builders.hpp"

namespace vornik::resolve::fixture {

SymbolId global_id(const std::vector<std::string>& namespaces, Descriptor last) {
  // The namespaces become namespace descriptors and last is appended, with the language fixed as
  // "rust".
  std::vector<Descriptor> steps = symbol::namespace_descriptors(namespaces);
  steps.push_back(std::move(last));
  return SymbolId::global("rust", std::move(steps));
}

FileBuilder::FileBuilder(std::string path, std::string lang) {
  facts_.file = std::move(path);
  facts_.lang = std::move(lang);
}

SymbolId FileBuilder::symbol(std::string name, SymbolKind kind, ByteSpan span, std::vector<Descriptor> steps) {
  Symbol symbol;
  // The id is built from the file's language and the given descriptor steps. The other fields use
  // fixed values that tests do not vary.
  symbol.id = SymbolId::global(facts_.lang, std::move(steps));
  symbol.name = std::move(name);
  symbol.kind = kind;
  symbol.visibility = graph::Visibility::Public;
  symbol.file = facts_.file;
  symbol.line = 1;
  symbol.span = span;
  facts_.symbols.push_back(symbol);
  return symbol.id;
}

SymbolId FileBuilder::function(std::string name, ByteSpan span, const std::vector<std::string>& namespaces) {
  std::vector<Descriptor> steps = symbol::namespace_descriptors(namespaces);
  // A term descriptor after the namespaces marks the function.
  steps.push_back(Descriptor::term(name));
  return symbol(std::move(name), SymbolKind::Function, span, std::move(steps));
}

SymbolId FileBuilder::type(std::string name, SymbolKind kind, ByteSpan span, const std::vector<std::string>& namespaces) {
  std::vector<Descriptor> steps = symbol::namespace_descriptors(namespaces);
  steps.push_back(Descriptor::type(name));
  return symbol(std::move(name), kind, span, std::move(steps));
}

SymbolId FileBuilder::module(const std::vector<std::string>& namespaces, ByteSpan span) {
  // The namespaces must be non-empty, since back() is read for the name. The module's id is made
  // of its namespace descriptors alone.
  return symbol(namespaces.back(), SymbolKind::Module, span, symbol::namespace_descriptors(namespaces));
}

Reference& FileBuilder::ref(std::string name, RefRole role, std::uint64_t byte) {
  Reference ref;
  ref.name = std::move(name);
  ref.role = role;
  // The line is fixed at 1. The byte is given both cast to 32 bits and as the full 64-bit value.
  ref.occ = graph::Occurrence{facts_.file, 1, static_cast<std::uint32_t>(byte), byte};
  facts_.references.push_back(std::move(ref));
  // Returns the just-added reference so tests can adjust it. Use it before the next ref call,
  // which appends again.
  return facts_.references.back();
}

std::uint64_t FileBuilder::scope(std::optional<std::uint64_t> parent, ByteSpan span) {
  facts_.scopes.push_back(Scope{parent, span, graph::ScopeKind::Block});
  // Returns the new scope's index, so the first scope is 0. Pass it as parent or as bind's scope.
  return facts_.scopes.size() - 1;
}

Binding& FileBuilder::bind(std::uint64_t scope, std::string name, std::uint64_t intro, BindingKind kind,
                           BindingTarget target) {
  // Appends the binding with its last field left empty, and returns it for further changes.
  facts_.bindings.push_back(Binding{scope, std::move(name), intro, kind, std::move(target), std::nullopt});
  return facts_.bindings.back();
}

// A local is shown by its id alone. A global is shown by its descriptor names joined with "::", so
// namespaces a, b plus term f give "a::b::f", with language and package dropped.
std::string label(const SymbolId& id) {
  if (const auto* local = id.as_local()) return local->id;
  std::string text;
  for (const auto& step : id.as_global()->descriptors) {
    if (!text.empty()) text += "::";
    text += step.name;
  }
  return text;
}

std::vector<std::string> edge_lines(const graph::Vornik& graph) {
  std::vector<std::string> lines;
  // Each line reads: from-label, "->", to-label, then the names of role, confidence and
  // provenance, then "@" and the occurrence byte, in the graph's edge order.
  for (const auto& edge : graph.edges)
    lines.push_back(label(edge.from) + " -> " + label(edge.to) + " " + std::string(graph::name_of(edge.role)) + " " +
                    std::string(graph::name_of(edge.confidence)) + " " + std::string(graph::name_of(edge.provenance)) +
                    " @" + std::to_string(edge.occ.byte));
  return lines;
}

std::vector<std::string> symbol_labels(const graph::Vornik& graph) {
  std::vector<std::string> labels;
  // Each label is followed by "@" and the symbol's file, in the graph's symbol order.
  for (const auto& symbol : graph.symbols) labels.push_back(label(symbol.id) + "@" + symbol.file.str());
  return labels;
}

}  // namespace vornik::resolve::fixture
