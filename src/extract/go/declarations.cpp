// Go namespaces and top-level symbols: vars, consts, types, functions and methods found among
// the root's direct children, with their visibility, signature and entry points.
#include "extract/frame/namespaces.hpp"
#include "extract/frame/walk.hpp"
#include "extract/go/passes.hpp"
#include "extract/ts.hpp"
#include "core/unicode_tables.hpp"

namespace vornik::extract::go {

using symbol::Descriptor;

namespace {

using graph::EntryPoint;
using graph::Symbol;
using graph::SymbolKind;
using graph::Visibility;

/// Public when the name begins with an uppercase letter (the Unicode property), else Internal.
Visibility go_visibility(std::string_view name) {
  if (name.empty()) return Visibility::Internal;
  std::size_t length = 0;
  const std::optional<char32_t> first = unicode::decode_utf8(name, length);
  return first && unicode::is_uppercase(*first) ? Visibility::Public : Visibility::Internal;
}

/// A method named exactly "ServeHTTP" serves HTTP: one HttpRoute entry point of that name.
std::vector<EntryPoint> entry_points_for_go(std::string_view name) {
  if (name == "ServeHTTP") return {EntryPoint::http_route("ServeHTTP")};
  return {};
}

/// The name in the file's first package clause; none without a clause, an identifier or text.
std::optional<std::string> package_name(const Input& in) {
  std::optional<std::string> name;
  ts::Cursor cursor(in.root);
  if (!cursor.to_first_child()) return std::nullopt;
  do {
    const TSNode child = cursor.node();
    if (in.syntax.kind(child) != Kind::PackageClause) continue;
    std::optional<std::string> text = child_text(child, "package_identifier", in.source());
    if (!text || text->empty()) return std::nullopt;
    return text;
  } while (cursor.to_next_sibling());
  return std::nullopt;
}

class SymbolMaker {
 public:
  SymbolMaker(const Input& in, std::span<const std::string> namespaces, std::vector<Symbol>& symbols)
      : in_(in), syntax_(in.syntax), namespaces_(namespaces), symbols_(symbols), scratch_(in.root) {}

  /// The symbols of one direct child of the root.
  void add_root_child(TSNode child, bool is_main_package) {
    switch (syntax_.kind(child)) {
      case Kind::VarDeclaration:
        add_var_declaration(child);
        return;
      case Kind::ConstDeclaration:
        add_const_declaration(child);
        return;
      case Kind::TypeDeclaration:
        add_type_declaration(child);
        return;
      case Kind::MethodDeclaration:
        add_method(child);
        return;
      case Kind::FunctionDeclaration:
        add_function(child, is_main_package);
        return;
      default:
        return;  // the package clause, imports, comments, errors
    }
  }

 private:

  /// Appends the symbol of `node` with the namespaces, then `owner` as a Type when given, then `last`.
  Symbol& add(TSNode node, std::string name, SymbolKind kind, Descriptor last,
              const std::optional<std::string>& owner = std::nullopt) {
    std::vector<Descriptor> descriptors = frame::namespace_descriptors(namespaces_);
    if (owner) descriptors.push_back(Descriptor::type(*owner));
    descriptors.push_back(std::move(last));
    const Visibility visibility = go_visibility(name);
    std::string signature = one_line_signature(in_.text.text(node), "{");
    return symbols_.emplace_back(make_symbol(in_.ctx, node, std::move(name), kind, visibility, std::move(descriptors),
                                             std::move(signature)));
  }

  /// One symbol per direct "identifier" child of a var or const spec.
  void add_spec_names(TSNode spec, SymbolKind kind) {
    each_child(scratch_.inner, spec, [&](TSNode child) {
      if (syntax_.kind(child) != Kind::Identifier) return;
      const std::optional<std::string_view> text = in_.text.name(child);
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
      const Kind kind = syntax_.kind(child);
      if (kind == Kind::VarSpec) {
        specs.push_back(child);
      } else if (kind == Kind::VarSpecList) {
        each_child(scratch_.inner, child, [&](TSNode spec) {
          if (syntax_.kind(spec) == Kind::VarSpec) specs.push_back(spec);
        });
      }
    });
    for (TSNode spec : specs) add_spec_names(spec, SymbolKind::Static);
  }

  void add_const_declaration(TSNode declaration) {
    each_child(scratch_.outer, declaration, [&](TSNode child) {
      if (syntax_.kind(child) == Kind::ConstSpec) add_spec_names(child, SymbolKind::Const);
    });
  }

  void add_type_declaration(TSNode declaration) {
    each_child(scratch_.outer, declaration, [&](TSNode child) {
      const Kind kind = syntax_.kind(child);
      if (kind != Kind::TypeSpec && kind != Kind::TypeAlias) return;
      std::optional<TSNode> name_node = field_child(child, syntax_.name);
      const std::optional<std::string_view> text = name_node ? in_.text.name(*name_node) : std::nullopt;
      if (!text) return;
      SymbolKind symbol_kind = SymbolKind::TypeAlias;
      if (kind == Kind::TypeSpec) {
        if (std::optional<TSNode> type = field_child(child, syntax_.type)) {
          const Kind type_kind = syntax_.kind(*type);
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

  /// The text of the declaration's name; none when it has none or it is MISSING or empty.
  std::optional<std::string> name_of(TSNode declaration) const {
    const std::optional<TSNode> name = field_child(declaration, syntax_.name);
    const std::optional<std::string_view> text = name ? in_.text.name(*name) : std::nullopt;
    if (!text) return std::nullopt;
    return std::string(*text);
  }

  /// The type of the receiver's first parameter, down to its own name (Server for s *Server).
  std::optional<std::string> owner_of(TSNode method) {
    std::optional<TSNode> receiver = field_child(method, syntax_.receiver);
    if (!receiver) return std::nullopt;
    std::optional<TSNode> parameter;
    each_named_child(scratch_.outer, *receiver, [&](TSNode child) {
      if (!parameter && syntax_.kind(child) == Kind::ParameterDeclaration) parameter = child;
    });
    if (!parameter) return std::nullopt;
    std::optional<TSNode> type = field_child(*parameter, syntax_.type);
    if (!type) return std::nullopt;
    return go_type_leaf_name(*type, in_, scratch_);
  }

  const Input& in_;
  const Syntax& syntax_;
  std::span<const std::string> namespaces_;
  std::vector<Symbol>& symbols_;
  Scratch scratch_;
};

}  // namespace

std::vector<std::string> namespaces(const Input& in) {
  std::string_view relative = in.path();
  if (relative.starts_with("src/")) relative.remove_prefix(4);
  if (const std::size_t last_slash = relative.rfind('/'); last_slash != std::string_view::npos) {
    std::vector<std::string> directories = frame::split_name(relative.substr(0, last_slash), '/');
    if (!directories.empty()) return directories;
  }
  if (std::optional<std::string> package = package_name(in)) return {*package};
  // No directory and no package clause: the whole relative path names the module.
  if (relative.ends_with(".go")) relative.remove_suffix(3);
  if (relative.empty()) return {};
  return {std::string(relative)};
}

Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                  std::vector<Symbol>& symbols) {
  const bool is_main_package = package_name(in) == "main";
  SymbolMaker maker(in, namespaces, symbols);
  ts::Cursor cursor(in.root);  // no field lookups: at the root they scan all children before
  if (!cursor.to_first_child()) return {};
  do {
    maker.add_root_child(cursor.node(), is_main_package);
  } while (cursor.to_next_sibling());
  return {};
}

}  // namespace vornik::extract::go
