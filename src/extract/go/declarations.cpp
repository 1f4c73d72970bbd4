// Go namespaces and top-level symbols: vars, consts, types, functions and methods found among
// the root's direct children, with their visibility, signature and entry points.
#include "extract/go/passes.hpp"
#include "unicode_tables.hpp"

namespace vornik::extract::go {
namespace {

using graph::EntryPoint;
using graph::Symbol;
using graph::SymbolKind;
using graph::Visibility;

class SymbolMaker {
 public:
  SymbolMaker(const Syntax& grammar, const ExtractContext& ctx, std::span<const std::string> namespaces,
              std::vector<Symbol>& symbols, Scratch& scratch)
      : grammar_(grammar), ctx_(ctx), namespaces_(namespaces), symbols_(symbols), scratch_(scratch) {}

  /// Appends the symbol of `node` with the namespaces, then `owner` as a Type when given, then `last`.
  Symbol& add(TSNode node, std::string name, SymbolKind kind, Descriptor last,
              const std::optional<std::string>& owner = std::nullopt) {
    std::vector<Descriptor> descriptors;
    descriptors.reserve(namespaces_.size() + 2);
    for (const std::string& part : namespaces_) descriptors.push_back(Descriptor::namespace_(part));
    if (owner) descriptors.push_back(Descriptor::type(*owner));
    descriptors.push_back(std::move(last));
    const Visibility visibility = go_visibility(name);
    std::string signature = one_line_signature(node_text(node, ctx_.source), "{");
    return symbols_.emplace_back(make_symbol(ctx_, node, std::move(name), kind, visibility, std::move(descriptors),
                                             std::move(signature)));
  }

  /// One symbol per direct "identifier" child of a var or const spec.
  void add_spec_names(TSNode spec, SymbolKind kind) {
    each_child(scratch_.inner, spec, [&](TSNode child) {
      if (grammar_.kind(child) != Kind::Identifier) return;
      const std::optional<std::string_view> text = name_text(child, ctx_.source);
      if (!text) return;
      std::string name(*text);
      add(spec, name, kind, Descriptor::term(name));
    });
  }

  void add_var_declaration(TSNode declaration) {
    // The specs of a parenthesised group sit under a var_spec_list (unlike a const group's).
    // Three levels of loops: the group's specs are collected first.
    std::vector<TSNode> specs;
    each_child(scratch_.outer, declaration, [&](TSNode child) {
      const Kind kind = grammar_.kind(child);
      if (kind == Kind::VarSpec) {
        specs.push_back(child);
      } else if (kind == Kind::VarSpecList) {
        each_child(scratch_.inner, child, [&](TSNode spec) {
          if (grammar_.kind(spec) == Kind::VarSpec) specs.push_back(spec);
        });
      }
    });
    for (TSNode spec : specs) add_spec_names(spec, SymbolKind::Static);
  }

  void add_const_declaration(TSNode declaration) {
    each_child(scratch_.outer, declaration, [&](TSNode child) {
      if (grammar_.kind(child) == Kind::ConstSpec) add_spec_names(child, SymbolKind::Const);
    });
  }

  void add_type_declaration(TSNode declaration) {
    each_child(scratch_.outer, declaration, [&](TSNode child) {
      const Kind kind = grammar_.kind(child);
      if (kind != Kind::TypeSpec && kind != Kind::TypeAlias) return;
      std::optional<TSNode> name_node = field_child(child, grammar_.name);
      const std::optional<std::string_view> text = name_node ? name_text(*name_node, ctx_.source) : std::nullopt;
      if (!text) return;
      SymbolKind symbol_kind = SymbolKind::TypeAlias;
      if (kind == Kind::TypeSpec) {
        if (std::optional<TSNode> type = field_child(child, grammar_.type)) {
          const Kind type_kind = grammar_.kind(*type);
          if (type_kind == Kind::StructType) symbol_kind = SymbolKind::Struct;
          if (type_kind == Kind::InterfaceType) symbol_kind = SymbolKind::Interface;
        }
      }
      std::string name(*text);
      add(child, name, symbol_kind, Descriptor::type(name));
    });
  }

  void add_function(TSNode declaration, bool is_main_package) {
    std::optional<std::string> name = name_of(declaration);
    if (!name) return;
    const bool is_main = is_main_package && *name == "main";
    Symbol& symbol = add(declaration, *name, SymbolKind::Function, Descriptor::method(*name));
    if (is_main) symbol.entry_points = {EntryPoint::main()};
  }

  void add_method(TSNode declaration) {
    std::optional<std::string> name = name_of(declaration);
    if (!name) return;
    std::vector<EntryPoint> entry_points = entry_points_for_go(*name);
    Symbol& symbol = add(declaration, *name, SymbolKind::Method, Descriptor::method(*name), owner_of(declaration));
    symbol.entry_points = std::move(entry_points);
  }

 private:
  /// The text of the declaration's name; none when it has none or it is MISSING or empty.
  std::optional<std::string> name_of(TSNode declaration) const {
    const std::optional<TSNode> name = field_child(declaration, grammar_.name);
    const std::optional<std::string_view> text = name ? name_text(*name, ctx_.source) : std::nullopt;
    if (!text) return std::nullopt;
    return std::string(*text);
  }

  /// The type of the receiver's first parameter, down to its own name (Server for s *Server).
  std::optional<std::string> owner_of(TSNode method) {
    std::optional<TSNode> receiver = field_child(method, grammar_.receiver);
    if (!receiver) return std::nullopt;
    std::optional<TSNode> parameter;
    each_named_child(scratch_.outer, *receiver, [&](TSNode child) {
      if (!parameter && grammar_.kind(child) == Kind::ParameterDeclaration) parameter = child;
    });
    if (!parameter) return std::nullopt;
    std::optional<TSNode> type = field_child(*parameter, grammar_.type);
    if (!type) return std::nullopt;
    return go_type_leaf_name(*type, grammar_, ctx_.source, scratch_);
  }

  const Syntax& grammar_;
  const ExtractContext& ctx_;
  std::span<const std::string> namespaces_;
  std::vector<Symbol>& symbols_;
  Scratch& scratch_;
};

}  // namespace

std::optional<std::string> package_name(TSNode root, const Syntax& grammar, std::string_view source) {
  ts::Cursor cursor(root);
  if (!cursor.to_first_child()) return std::nullopt;
  do {
    const TSNode child = cursor.node();
    if (grammar.kind(child) != Kind::PackageClause) continue;
    std::optional<std::string> name = child_text(child, "package_identifier", source);
    if (!name || name->empty()) return std::nullopt;
    return name;
  } while (cursor.to_next_sibling());
  return std::nullopt;
}

std::vector<std::string> namespaces(std::string_view path, const std::optional<std::string>& package) {
  std::string_view relative = path;
  if (relative.starts_with("src/")) relative.remove_prefix(4);
  std::vector<std::string> parts;
  if (const std::size_t last_slash = relative.rfind('/'); last_slash != std::string_view::npos) {
    std::string_view directories = relative.substr(0, last_slash);
    while (!directories.empty()) {
      const std::size_t slash = directories.find('/');
      const std::string_view part = directories.substr(0, slash);
      if (!part.empty()) parts.emplace_back(part);
      if (slash == std::string_view::npos) break;
      directories.remove_prefix(slash + 1);
    }
  }
  if (!parts.empty()) return parts;
  if (package) return {*package};
  // No directory and no package clause: the whole relative path names the module.
  if (relative.ends_with(".go")) relative.remove_suffix(3);
  if (!relative.empty()) parts.emplace_back(relative);
  return parts;
}

graph::Visibility go_visibility(std::string_view name) {
  if (name.empty()) return Visibility::Internal;
  std::size_t length = 0;
  const std::optional<char32_t> first = unicode::decode_utf8(name, length);
  return first && unicode::is_uppercase(*first) ? Visibility::Public : Visibility::Internal;
}

std::vector<graph::EntryPoint> entry_points_for_go(std::string_view name) {
  if (name == "ServeHTTP") return {EntryPoint::http_route("ServeHTTP")};
  return {};
}

void collect_symbols(TSNode child, const Syntax& grammar, const ExtractContext& ctx,
                     std::span<const std::string> namespaces, bool is_main_package, Scratch& scratch,
                     std::vector<Symbol>& symbols) {
  SymbolMaker maker(grammar, ctx, namespaces, symbols, scratch);
  switch (grammar.kind(child)) {
    case Kind::VarDeclaration:
      maker.add_var_declaration(child);
      return;
    case Kind::ConstDeclaration:
      maker.add_const_declaration(child);
      return;
    case Kind::TypeDeclaration:
      maker.add_type_declaration(child);
      return;
    case Kind::MethodDeclaration:
      maker.add_method(child);
      return;
    case Kind::FunctionDeclaration:
      maker.add_function(child, is_main_package);
      return;
    default:
      return;  // the package clause, imports, comments, errors
  }
}

}  // namespace vornik::extract::go
