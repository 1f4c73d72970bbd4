// C++ namespaces and symbols: declarations at file level and in namespace bodies, the declarations a template
// wraps, aggregates with their members and nested aggregates.
//
// Namespaces and aggregates nest, so the walk is a work list in pre-order. Every item names how
// many entries of one shared namespace list are in force for it: an item only ever writes past
// its own count, so what an item reads below its count is still what its ancestors put there.
#include <array>
#include <utility>

#include "extract/cpp/passes.hpp"
#include "extract/frame/namespaces.hpp"
#include "extract/frame/walk.hpp"
#include "extract/grammars.hpp"

namespace vornik::extract::cpp {

using symbol::Descriptor;
using graph::SymbolKind;
using graph::Visibility;

namespace {

using graph::Symbol;

enum class Op : std::uint8_t {
  Process,       // a declaration-level node
  Aggregate,     // a class, struct, union or enum specifier
  Member,        // a member of the aggregate named by the last entry of the list
  Declarators,   // the declarators of a declaration, after the aggregate of its type
  TypedefAlias,  // the alias of a type definition, after the aggregate of its type
};

struct Item {
  Op op;
  TSNode node;
  std::size_t names;  // entries of the namespace list in force
  Visibility access = Visibility::Public;  // Member only
};

class DefCollector {
 public:
  DefCollector(const Syntax& syntax, const ExtractContext& ctx, std::span<const std::string> namespaces,
               std::vector<Symbol>& symbols)
      : syntax_(syntax), ctx_(ctx), path_names_(namespaces.size()), symbols_(symbols) {
    names_.assign(namespaces.begin(), namespaces.end());
  }

  void run(TSNode root) {
    push_children(root, path_names_);
    while (!work_.empty()) {
      const Item item = work_.pop();
      names_.resize(item.names);
      switch (item.op) {
        case Op::Process:
          process_node(item);
          break;
        case Op::Aggregate:
          emit_aggregate(item);
          break;
        case Op::Member:
          emit_member(item);
          break;
        case Op::Declarators:
          emit_declarators(item);
          break;
        case Op::TypedefAlias:
          emit_typedef_alias(item);
          break;
      }
    }
  }

 private:
  // Pushes Process items for the children of `node`, so that they pop in document order.
  void push_children(TSNode node, std::size_t names, bool (*keep)(Kind) = nullptr) {
    push_items(node, [&](TSNode child) -> std::optional<Item> {
      if (keep != nullptr && !keep(syntax_.kind(child))) return std::nullopt;
      return Item{Op::Process, child, names};
    });
  }

  // Pushes `make(child)` for the children of `node` it gives an item for, in document order
  // (`make` sees them in that order too), so that they pop in document order.
  template <class Make>
  void push_items(TSNode node, Make&& make) {
    items_.clear();
    for_each_child_node(node, [&](TSNode child) {
      if (std::optional<Item> item = make(child)) items_.push_back(*item);
    });
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) work_.push(*it);
  }

  bool within_limit(std::size_t names) const { return names - path_names_ <= kMaxNestedNames; }

  void process_node(const Item& item) {
    const TSNode node = item.node;
    switch (syntax_.kind(node)) {
      case Kind::NamespaceDefinition:
        return namespace_definition(item);
      case Kind::TemplateDeclaration:
        return push_children(node, item.names, [](Kind kind) {
          return kind == Kind::Declaration || kind == Kind::ClassSpecifier || kind == Kind::UnionSpecifier ||
                 kind == Kind::StructSpecifier || kind == Kind::AliasDeclaration || kind == Kind::FunctionDefinition;
        });
      case Kind::ClassSpecifier:
      case Kind::StructSpecifier:
      case Kind::UnionSpecifier:
      case Kind::EnumSpecifier:
        return emit_aggregate(item);
      case Kind::Declaration:
        return with_type_aggregate(item, Op::Declarators);
      case Kind::TypeDefinition:
        return with_type_aggregate(item, Op::TypedefAlias);
      case Kind::FunctionDefinition:
        return function_definition(item);
      case Kind::AliasDeclaration:
        return named_by_field(node, SymbolKind::TypeAlias, [](std::string name) { return Descriptor::type(std::move(name)); });
      case Kind::PreprocDef:
        return named_by_field(node, SymbolKind::Const, [](std::string name) { return Descriptor::macro(std::move(name)); });
      case Kind::PreprocFunctionDef:
        return named_by_field(node, SymbolKind::Function,
                              [](std::string name) { return Descriptor::macro(std::move(name)); });
      default:
        return;
    }
  }

  void namespace_definition(const Item& item) {
    if (std::optional<TSNode> name = field_child(item.node, syntax_.name)) {
      const std::string_view text = node_text(*name, ctx_.source);
      std::size_t start = 0;
      while (start <= text.size()) {
        std::size_t end = text.find("::", start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) names_.emplace_back(text.substr(start, end - start));
        start = end + 2;
      }
    }
    const std::optional<TSNode> body = field_child(item.node, syntax_.body);
    if (body && within_limit(names_.size())) push_children(*body, names_.size());
  }

  // The aggregate a declaration's type defines goes first, with its members; the item of `then`
  // waits below them on the work list.
  void with_type_aggregate(const Item& item, Op then) {
    work_.push(Item{then, item.node, item.names});
    if (std::optional<TSNode> type = field_child(item.node, syntax_.type))
      work_.push(Item{Op::Aggregate, *type, item.names});
  }

  void emit_declarators(const Item& item) {
    const Visibility visibility = storage_visibility(item.node);
    std::optional<TSNode> previous;
    for_each_child(item.node, [&](TSNode child, TSFieldId field) {
      const std::optional<TSNode> before = std::exchange(previous, child);
      if (field != syntax_.declarator) return;
      std::optional<DeclaratorName> named = declarator_name(child, syntax_, ctx_.source, Dialect::Cpp, before);
      if (!named) return;
      if (named->is_function) {
        push(item.node, item.names, false, Descriptor::method(std::move(named->name)), SymbolKind::Function, visibility);
      } else {
        push(item.node, item.names, false, Descriptor::term(std::move(named->name)), SymbolKind::Static, visibility);
      }
    });
  }

  void emit_typedef_alias(const Item& item) {
    const std::optional<TSNode> declarator = field_child(item.node, syntax_.declarator);
    if (!declarator) return;
    if (std::optional<DeclaratorName> named = declarator_name(*declarator, syntax_, ctx_.source, Dialect::Cpp)) {
      push(item.node, item.names, false, Descriptor::type(std::move(named->name)), SymbolKind::TypeAlias,
           Visibility::Public);
    }
  }

  void function_definition(const Item& item) {
    const std::optional<TSNode> declarator = field_child(item.node, syntax_.declarator);
    if (!declarator) return;
    std::optional<DeclaratorName> named = declarator_name(*declarator, syntax_, ctx_.source, Dialect::Cpp);
    if (!named) return;
    const bool is_main = named->name == "main";
    Symbol& symbol = push(item.node, item.names, false, Descriptor::method(std::move(named->name)),
                          SymbolKind::Function, storage_visibility(item.node));
    if (is_main) symbol.entry_points.push_back(graph::EntryPoint::main());
  }

  template <class Leaf>
  void named_by_field(TSNode node, SymbolKind kind, Leaf&& leaf) {
    const std::optional<TSNode> name_node = field_child(node, syntax_.name);
    if (!name_node) return;
    const std::optional<std::string_view> name = name_text(*name_node, ctx_.source);
    if (!name) return;
    push(node, names_.size(), false, leaf(std::string(*name)), kind, Visibility::Public);
  }

  void emit_aggregate(const Item& item) {
    const TSNode node = item.node;
    const std::optional<SymbolKind> kind = c::aggregate_symbol_kind(syntax_.kind(node));
    if (!kind) return;
    // A class's members are private until an access specifier says otherwise.
    Visibility access = *kind == SymbolKind::Class ? Visibility::Private : Visibility::Public;
    const std::optional<TSNode> body = field_child(node, syntax_.body);
    const std::optional<TSNode> name_node = field_child(node, syntax_.name);
    if (!body || !name_node) return;
    std::optional<std::string> name = type_leaf_name(*name_node, syntax_, ctx_.source);
    if (!name) return;
    push(node, item.names, false, Descriptor::type(*name), *kind, Visibility::Public);
    if (*kind == SymbolKind::Enum) return;

    // Members see the aggregate's name as the last entry: as a Type for their own
    // descriptors, as a namespace for nested aggregates.
    const std::size_t member_names = item.names + 1;
    if (!within_limit(member_names)) return;
    names_.push_back(std::move(*name));
    push_items(*body, [&](TSNode child) -> std::optional<Item> {
      switch (syntax_.kind(child)) {
        case Kind::AccessSpecifier: {
          const std::string_view text = node_text(child, ctx_.source);
          access = text.starts_with("public")      ? Visibility::Public
                   : text.starts_with("protected") ? Visibility::Protected
                                                   : Visibility::Private;
          return std::nullopt;
        }
        case Kind::FieldDeclaration:
          // This grammar wraps a nested aggregate definition in a member declaration without
          // declarators; it stands for the specifier itself.
          if (std::optional<TSNode> nested = nested_aggregate(child)) return Item{Op::Aggregate, *nested, member_names};
          return Item{Op::Member, child, member_names, access};
        case Kind::FunctionDefinition:
          return Item{Op::Member, child, member_names, access};
        case Kind::ClassSpecifier:
        case Kind::StructSpecifier:
        case Kind::UnionSpecifier:
        case Kind::EnumSpecifier:
          return Item{Op::Aggregate, child, member_names};
        default:
          return std::nullopt;
      }
    });
  }

  std::optional<TSNode> nested_aggregate(TSNode field_declaration) const {
    if (field_child(field_declaration, syntax_.declarator)) return std::nullopt;
    const std::optional<TSNode> type = field_child(field_declaration, syntax_.type);
    if (!type || !c::aggregate_symbol_kind(syntax_.kind(*type))) return std::nullopt;
    return type;
  }

  void emit_member(const Item& item) {
    const std::optional<TSNode> declarator = field_child(item.node, syntax_.declarator);
    if (!declarator) return;
    std::optional<DeclaratorName> named = declarator_name(*declarator, syntax_, ctx_.source, Dialect::Cpp);
    if (!named) return;
    if (syntax_.kind(item.node) == Kind::FunctionDefinition || named->is_function) {
      push(item.node, item.names, true, Descriptor::method(std::move(named->name)), SymbolKind::Method, item.access);
    } else {
      push(item.node, item.names, true, Descriptor::term(std::move(named->name)), SymbolKind::Static, item.access);
    }
  }

  Visibility storage_visibility(TSNode node) const { return c::storage_visibility(node, syntax_, ctx_.source); }

  // The first `names` entries of the list as namespaces (the last as the owning Type when
  // `owned`), then the leaf.
  Symbol& push(TSNode node, std::size_t names, bool owned, Descriptor leaf, SymbolKind kind, Visibility visibility) {
    std::vector<Descriptor> descriptors;
    descriptors.reserve(names + 1);
    for (std::size_t i = 0; i < names; ++i) {
      const bool is_owner = owned && i + 1 == names;
      descriptors.push_back(is_owner ? Descriptor::type(names_[i]) : Descriptor::namespace_(names_[i]));
    }
    return c::push_declared_symbol(ctx_, node, std::move(descriptors), std::move(leaf), kind, visibility, symbols_);
  }

  const Syntax& syntax_;
  const ExtractContext& ctx_;
  std::size_t path_names_;
  std::vector<Symbol>& symbols_;
  std::vector<std::string> names_;  // the shared namespace list
  WorkStack<Item> work_;
  std::vector<Item> items_;  // push_items' buffer
};

}  // namespace

const Syntax& syntax() {
  static const Syntax table(tree_sitter_cpp());
  return table;
}

std::vector<std::string> namespaces(std::string_view path) {
  static constexpr std::array<std::string_view, 6> kSuffixes = {".cc", ".cpp", ".cxx", ".hh", ".hpp", ".hxx"};
  static constexpr std::array<std::string_view, 1> kFolders = {"src/"};
  return frame::path_namespaces(path, kSuffixes, kFolders);
}

void collect_declarations(const frame::Input<Syntax>& in, std::span<const std::string> namespaces,
                          std::vector<Symbol>& symbols) {
  DefCollector(in.syntax, in.ctx, namespaces, symbols).run(in.root);
}

}  // namespace vornik::extract::cpp
