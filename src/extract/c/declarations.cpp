// C namespaces and symbols: what the direct children of the translation unit declare, and the
// JNI exports among them. Declarations inside preprocessor conditionals (include guards among them) are
// not looked at.
#include <array>

#include "extract/c/passes.hpp"
#include "extract/frame/namespaces.hpp"
#include "extract/frame/walk.hpp"
#include "extract/grammars.hpp"

namespace vornik::extract::c {

using symbol::Descriptor;
using graph::SymbolKind;
using graph::Visibility;

namespace {

using graph::Symbol;

// The symbol kind and tag name that aggregate_type_symbol finds for a specifier with both a name
// and a body.
struct Aggregate {
  SymbolKind kind;
  std::string name;
};

// A struct, union or enum specifier with both a name and a body; tag references, forward
// declarations and anonymous aggregates give nothing.
std::optional<Aggregate> aggregate_type_symbol(TSNode node, const Syntax& syntax, std::string_view source) {
  // The C grammar has no class specifier.
  const std::optional<SymbolKind> kind = aggregate_symbol_kind(syntax.kind(node));
  // The kind is checked first, so a node that is no struct, union or enum specifier never has its
  // fields looked up.
  if (!kind || !field_child(node, syntax.body)) return std::nullopt;
  const std::optional<TSNode> name_node = field_child(node, syntax.name);
  if (!name_node) return std::nullopt;
  const std::optional<std::string_view> name = name_text(*name_node, source);
  if (!name) return std::nullopt;
  return Aggregate{*kind, std::string(*name)};
}

// Turns one top-level node at a time into zero or more symbols, appended to the caller's vector in
// visit order. Every symbol carries the same namespace descriptors ahead of its leaf.
class SymbolCollector {
 public:
  SymbolCollector(const Syntax& syntax, const ExtractContext& ctx, std::span<const std::string> namespaces,
                  std::vector<Symbol>& symbols)
      : syntax_(syntax), ctx_(ctx), namespaces_(namespaces), symbols_(symbols) {}

  // Any kind not listed gives nothing and is not descended into; visit never recurses, so each
  // call looks only at the node it is handed.
  void visit(TSNode node) {
    switch (syntax_.kind(node)) {
      case Kind::FunctionDefinition:
        return function_definition(node);
      case Kind::Declaration:
        return declaration(node);
      case Kind::TypeDefinition:
        return type_definition(node);
      case Kind::StructSpecifier:
      case Kind::UnionSpecifier:
      case Kind::EnumSpecifier:
        // A specifier visited on its own has no storage class to read, so its symbol is Public.
        return aggregate(node, Visibility::Public);
      case Kind::PreprocDef:
        return macro(node, SymbolKind::Const);
      case Kind::PreprocFunctionDef:
        return macro(node, SymbolKind::Function);
      default:
        return;
    }
  }

 private:
  Visibility storage_visibility(TSNode node) const { return c::storage_visibility(node, syntax_, ctx_.source); }

  // Descriptors are one namespace per piece, then the leaf: pieces {"net","io"} and a function
  // open give net, io, open. The returned reference points into symbols_ and is only valid until
  // the next push can reallocate the vector.
  Symbol& push(TSNode node, SymbolKind kind, Visibility visibility, Descriptor leaf) {
    std::vector<Descriptor> descriptors;
    descriptors.reserve(namespaces_.size() + 1);
    for (const std::string& piece : namespaces_) descriptors.push_back(Descriptor::namespace_(piece));
    return push_declared_symbol(ctx_, node, std::move(descriptors), std::move(leaf), kind, visibility, symbols_);
  }

  // Takes the visibility from its caller, so `static struct S {...} s;` makes S Private along with
  // s.
  void aggregate(TSNode specifier, Visibility visibility) {
    if (std::optional<Aggregate> found = aggregate_type_symbol(specifier, syntax_, ctx_.source)) {
      push(specifier, found->kind, visibility, Descriptor::type(std::move(found->name)));
    }
  }

  void function_definition(TSNode node) {
    const std::optional<TSNode> declarator = field_child(node, syntax_.declarator);
    if (!declarator) return;
    std::optional<DeclaratorName> named = declarator_name(*declarator, syntax_, ctx_.source, Dialect::C);
    if (!named) return;
    // Read before the move below takes the name out of named.
    const bool is_main = named->name == "main";
    Symbol& symbol = push(node, SymbolKind::Function, storage_visibility(node), Descriptor::method(std::move(named->name)));
    if (is_main) symbol.entry_points.push_back(graph::EntryPoint::main());
  }

  // One declaration can give several symbols: `int a, f(void);` gives a Static a and a Function f.
  // Both share the declaration's visibility, and both are pushed on the declaration node, so both
  // get their signature from its text.
  void declaration(TSNode node) {
    const Visibility visibility = storage_visibility(node);
    if (std::optional<TSNode> type = field_child(node, syntax_.type)) aggregate(*type, visibility);
    for_each_child(node, [&](TSNode child, TSFieldId field) {
      if (field != syntax_.declarator) return;
      std::optional<DeclaratorName> named = declarator_name(child, syntax_, ctx_.source, Dialect::C);
      if (!named) return;
      if (named->is_function) {
        push(node, SymbolKind::Function, visibility, Descriptor::method(std::move(named->name)));
      } else {
        push(node, SymbolKind::Static, visibility, Descriptor::term(std::move(named->name)));
      }
    });
  }

  // In `typedef struct S {...} T;` both S and T become symbols, and both are Public.
  void type_definition(TSNode node) {
    if (std::optional<TSNode> type = field_child(node, syntax_.type)) aggregate(*type, Visibility::Public);
    std::optional<DeclaratorName> alias;
    for_each_child(node, [&](TSNode child, TSFieldId field) {
      // Keeps the first declarator that yields a name: `typedef int A, *B;` gives A alone. A
      // declarator without a name lets the next one be tried.
      if (!alias && field == syntax_.declarator) alias = declarator_name(child, syntax_, ctx_.source, Dialect::C);
    });
    if (alias) push(node, SymbolKind::TypeAlias, Visibility::Public, Descriptor::type(std::move(alias->name)));
  }

  // `#define N 4` gives a Const and `#define F(x) x` gives a Function, both Public and named by a
  // macro descriptor.
  void macro(TSNode node, SymbolKind kind) {
    const std::optional<TSNode> name_node = field_child(node, syntax_.name);
    if (!name_node) return;
    const std::optional<std::string_view> name = name_text(*name_node, ctx_.source);
    if (!name) return;
    push(node, kind, Visibility::Public, Descriptor::macro(std::string(*name)));
  }

  const Syntax& syntax_;
  const ExtractContext& ctx_;
  std::span<const std::string> namespaces_;
  std::vector<Symbol>& symbols_;
};

}  // namespace

// Built once, on first use; the function-local static is initialised once even when several
// threads call at the same time.
const Syntax& syntax() {
  static const Syntax table(tree_sitter_c());
  return table;
}

std::vector<std::string> namespaces(std::string_view path) {
  static constexpr std::array<std::string_view, 2> kSuffixes = {".c", ".h"};
  static constexpr std::array<std::string_view, 1> kFolders = {"src/"};
  return frame::path_namespaces(path, kSuffixes, kFolders);
}

void collect_declarations(const frame::Input<Syntax>& in, std::span<const std::string> namespaces,
                          std::vector<Symbol>& symbols) {
  SymbolCollector collector(in.syntax, in.ctx, namespaces, symbols);
  // Symbols are appended after whatever symbols already holds.
  for_each_child_node(in.root, [&](TSNode child) { collector.visit(child); });
}

// Selects by name alone: every Function symbol whose name starts with Java_, in input order. That
// takes in prototypes from declarations and static, Private functions as well as definitions.
std::vector<graph::FfiExport> jni_exports(std::span<const Symbol> symbols) {
  std::vector<graph::FfiExport> exports;
  for (const Symbol& symbol : symbols) {
    if (symbol.kind == SymbolKind::Function && symbol.name.starts_with("Java_")) {
      exports.push_back(graph::FfiExport{symbol.id, graph::FfiAbi::Jni, symbol.name});
    }
  }
  return exports;
}

}  // namespace vornik::extract::c
