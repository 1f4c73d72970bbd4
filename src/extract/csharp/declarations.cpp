// C# declarations: the namespaces of a file and the walk that makes every symbol but the Module
// symbol, with visibility, signatures and `Main` entry points.
#include <array>

#include "extract/csharp/passes.hpp"
#include "extract/frame/declaration_walk.hpp"
#include "extract/frame/walk.hpp"
#include "extract/grammars.hpp"

namespace vornik::extract::csharp {

using symbol::Descriptor;
using graph::Symbol;
using graph::SymbolKind;
using graph::Visibility;

namespace {

using graph::EntryPoint;

// Maps the declaration kinds that make type symbols to their symbol kind, with records counted as
// classes. Any other kind gives nullopt, which visit takes as the sign to try the member kinds
// instead.
std::optional<SymbolKind> type_kind(Kind kind) {
  switch (kind) {
    case Kind::ClassDeclaration:
    case Kind::RecordDeclaration:
      return SymbolKind::Class;
    case Kind::StructDeclaration:
      return SymbolKind::Struct;
    case Kind::InterfaceDeclaration:
      return SymbolKind::Interface;
    case Kind::EnumDeclaration:
      return SymbolKind::Enum;
    default:
      return std::nullopt;
  }
}

/// The strongest of the access modifiers written among the node's `modifier` children.
Visibility read_visibility(TSNode node, const Syntax& syntax, std::string_view source) {
  // Each flag is set if any direct `modifier` child has that exact text. Other modifiers such as
  // `internal` or `static` set nothing.
  bool is_private = false, is_protected = false, is_public = false;
  for_each_child(node, [&](TSNode child, TSFieldId) {
    if (syntax.kind(child) != Kind::Modifier) return;
    const std::string_view text = node_text(child, source);
    is_private = is_private || text == "private";
    is_protected = is_protected || text == "protected";
    is_public = is_public || text == "public";
  });
  // The checks run in a fixed order, so `private protected` gives Private and `protected internal`
  // gives Protected.
  if (is_private) return Visibility::Private;
  if (is_protected) return Visibility::Protected;
  if (is_public) return Visibility::Public;
  // Reached when no access modifier is written. Interface members never get here, because
  // visibility_of answers Public for them first.
  return Visibility::Internal;
}

// Looks only at the node's direct `modifier` children, the same as read_visibility does. method
// uses it to tell a `static Main` from an instance `Main`.
bool has_static_modifier(TSNode node, const Syntax& syntax, std::string_view source) {
  bool found = false;
  for_each_child(node, [&](TSNode child, TSFieldId) {
    found = found || (syntax.kind(child) == Kind::Modifier && node_text(child, source) == "static");
  });
  return found;
}

// TypesIn takes only namespaces and type declarations, as at the root and in namespace bodies.
// Members also takes methods, constructors, properties, fields and enum members, as inside a type
// body.
enum class Mode : std::uint8_t { TypesIn, Members };
struct Item {
  TSNode node;
  Mode mode;
  std::size_t depth;  // descriptors of the enclosing types and namespaces
  // True only for the direct children of an interface body. Their symbols are Public whatever
  // modifiers they carry.
  bool in_interface;
};

/// The declarations in document order, each type right before its members.
class DeclarationWalk : frame::DeclarationWalk<Syntax, Item> {
 public:
  using frame::DeclarationWalk<Syntax, Item>::DeclarationWalk;

  // The root's children are queued in TypesIn mode at the current path depth. drain then visits
  // each item and stops at the first visit that returns false.
  Result<void> run(TSNode root) {
    push_items(root, Mode::TypesIn, path_.size(), false);
    // The symbols count their text as well as their descriptors: budget_ tells which limit stopped them.
    if (!drain([&](const Item& item) { return visit(item); })) return std::unexpected(budget_.error(ctx_.path));
    return {};
  }

 private:
  // Every child of `container` becomes one item. All of them share the same mode, depth and
  // interface flag.
  void push_items(TSNode container, Mode mode, std::size_t depth, bool in_interface) {
    push_children(container, [&](TSNode child) { return Item{child, mode, depth, in_interface}; });
  }

  // False when the symbols would outgrow the per-file limits.
  bool visit(const Item& item) {
    const Kind kind = syntax_.kind(item.node);
    // Namespaces are handled before the type check. Their body is queued at the same depth with no
    // interface flag, so types in a namespace body come out exactly as if they sat at the root.
    if (kind == Kind::NamespaceDeclaration || kind == Kind::FileScopedNamespaceDeclaration) {
      // Only in namespace bodies and at the top; a namespace adds nothing to identifiers.
      if (item.mode != Mode::TypesIn) return true;
      if (const std::optional<TSNode> body = frame::field_child(item.node, syntax_.body))
        push_items(*body, Mode::TypesIn, item.depth, false);
      return true;
    }
    // Types are taken in either mode, so a nested type inside a type body is handled here too. Any
    // non-type node met in TypesIn mode is skipped, for example a method sitting directly in a
    // namespace.
    if (const std::optional<SymbolKind> symbol_kind = type_kind(kind)) return type(item, kind, *symbol_kind);
    if (item.mode != Mode::Members) return true;
    switch (kind) {
      case Kind::MethodDeclaration:
      case Kind::ConstructorDeclaration:
      case Kind::PropertyDeclaration:
        return method(item, kind);
      case Kind::FieldDeclaration:
        return field(item);
      case Kind::EnumMemberDeclaration:
        return enum_member(item);
      default:
        return true;
    }
  }

  // An interface member is Public even if it has modifiers. A class nested in an interface is
  // therefore Public, but its own members go back to reading their modifiers.
  Visibility visibility_of(const Item& item) const {
    return item.in_interface ? Visibility::Public : read_visibility(item.node, syntax_, ctx_.source);
  }

  bool push(TSNode node, std::string name, SymbolKind kind, Visibility visibility, Descriptor own,
            std::string_view stops) {
    // The signature is the node's text cut down to one line, ending at the first of the `stops`
    // characters.
    std::string signature = one_line_signature(node_text(node, ctx_.source), stops);
    // The text charge is the name counted twice plus the signature plus every enclosing descriptor
    // name. For example, `Run` with signature `void Run()` under Shop.Cart costs 6 + 10 + 8 = 24
    // bytes and 3 descriptors.
    std::uint64_t bytes = 2 * name.size() + signature.size();
    for (const Descriptor& step : path_) bytes += step.name.size();
    // When the budget refuses, no symbol is added and the whole walk stops. run then reports which
    // limit was hit.
    if (!budget_.charge(path_.size() + 1, bytes)) return false;
    symbols_.push_back(
        make_symbol(ctx_, node, std::move(name), kind, visibility, under_path(std::move(own)), std::move(signature)));
    return true;
  }

  // A type with no name is skipped, and so is its whole body.
  bool type(const Item& item, Kind kind, SymbolKind symbol_kind) {
    const std::optional<std::string_view> name = frame::field_name(item.node, syntax_.name, ctx_.source);
    if (!name) return true;
    std::string text(*name);
    // The symbol is pushed before the type's own descriptor joins path_. That way the type sits
    // under the enclosing path, while everything queued from its body sits under the type.
    if (!push(item.node, text, symbol_kind, visibility_of(item), Descriptor::type(text), "{;")) return false;
    if (const std::optional<TSNode> body = frame::field_child(item.node, syntax_.body)) {
      path_.push_back(Descriptor::type(std::move(text)));
      // The body's items record the longer path depth. The interface flag is set only when this
      // type is an interface.
      push_items(*body, Mode::Members, path_.size(), kind == Kind::InterfaceDeclaration);
    }
    return true;
  }

  bool method(const Item& item, Kind kind) {
    const std::optional<std::string_view> name = frame::field_name(item.node, syntax_.name, ctx_.source);
    if (!name) return true;
    std::string text(*name);
    // Only a method declaration counts here, not a constructor or property. It must be named
    // exactly `Main` and carry a `static` modifier, whatever its parameters or return type.
    const bool is_main = kind == Kind::MethodDeclaration && text == "Main" &&
                         has_static_modifier(item.node, syntax_, ctx_.source);
    if (!push(item.node, text, SymbolKind::Method, visibility_of(item), Descriptor::method(text), "{;")) return false;
    // The entry point is only added once push has succeeded, so it is always attached to this
    // method's own symbol.
    if (is_main) symbols_.back().entry_points.push_back(EntryPoint::main());
    return true;
  }

  bool field(const Item& item) {
    const Visibility visibility = visibility_of(item);
    bool within_limit = true;
    // One Static symbol is made per declarator. `int a, b;` gives a and b, and both share the
    // signature cut from the whole field declaration.
    for_each_child(item.node, [&](TSNode declaration, TSFieldId) {
      if (syntax_.kind(declaration) != Kind::VariableDeclaration) return;
      for_each_child(declaration, [&](TSNode declarator, TSFieldId) {
        // Once a charge fails, the remaining declarators are skipped and field returns false.
        if (!within_limit || syntax_.kind(declarator) != Kind::VariableDeclarator) return;
        const std::optional<TSNode> name = frame::first_child_of_kind(syntax_.kinds, declarator, Kind::Identifier);
        const std::optional<std::string_view> name_text = name ? extract::name_text(*name, ctx_.source) : std::nullopt;
        if (!name_text) return;
        std::string text(*name_text);
        within_limit = push(item.node, text, SymbolKind::Static, visibility, Descriptor::term(text), "{;");
      });
    });
    return within_limit;
  }

  bool enum_member(const Item& item) {
    const std::optional<std::string_view> name = frame::field_name(item.node, syntax_.name, ctx_.source);
    if (!name) return true;
    std::string text(*name);
    // Enum members are always Public. The extra `,` stop keeps `A = 1, B` from putting the next
    // member into A's signature.
    return push(item.node, text, SymbolKind::Const, Visibility::Public, Descriptor::term(text), "{;,");
  }

  frame::SymbolBudget budget_;
};

}  // namespace

// Grammar node type names are mapped to Kind, and field ids are looked up by name, both against
// the language passed in.
Syntax::Syntax(const TSLanguage* language)
    : kinds(language, {{"namespace_declaration", Kind::NamespaceDeclaration},
                       {"file_scoped_namespace_declaration", Kind::FileScopedNamespaceDeclaration},
                       {"class_declaration", Kind::ClassDeclaration},
                       {"record_declaration", Kind::RecordDeclaration},
                       {"struct_declaration", Kind::StructDeclaration},
                       {"interface_declaration", Kind::InterfaceDeclaration},
                       {"enum_declaration", Kind::EnumDeclaration},
                       {"method_declaration", Kind::MethodDeclaration},
                       {"constructor_declaration", Kind::ConstructorDeclaration},
                       {"property_declaration", Kind::PropertyDeclaration},
                       {"field_declaration", Kind::FieldDeclaration},
                       {"enum_member_declaration", Kind::EnumMemberDeclaration},
                       {"variable_declaration", Kind::VariableDeclaration},
                       {"variable_declarator", Kind::VariableDeclarator},
                       {"modifier", Kind::Modifier},
                       {"using_directive", Kind::UsingDirective},
                       {"base_list", Kind::BaseList},
                       {"parameter", Kind::Parameter},
                       {"identifier", Kind::Identifier},
                       {"qualified_name", Kind::QualifiedName},
                       {"generic_name", Kind::GenericName},
                       {"predefined_type", Kind::PredefinedType},
                       {"array_type", Kind::ArrayType},
                       {"nullable_type", Kind::NullableType},
                       {"implicit_type", Kind::ImplicitType},
                       {"invocation_expression", Kind::InvocationExpression},
                       {"member_access_expression", Kind::MemberAccessExpression},
                       {"object_creation_expression", Kind::ObjectCreationExpression},
                       {"assignment_expression", Kind::AssignmentExpression},
                       {"this", Kind::This, false},
                       {"block", Kind::Block},
                       {"local_declaration_statement", Kind::LocalDeclarationStatement},
                       {"foreach_statement", Kind::ForeachStatement},
                       {"catch_clause", Kind::CatchClause},
                       {"catch_declaration", Kind::CatchDeclaration}}),
      body(frame::field_id(language, "body")),
      expression(frame::field_id(language, "expression")),
      function(frame::field_id(language, "function")),
      left(frame::field_id(language, "left")),
      name(frame::field_id(language, "name")),
      parameters(frame::field_id(language, "parameters")),
      returns(frame::field_id(language, "returns")),
      type(frame::field_id(language, "type")) {}

const Syntax& syntax() {
  // A function-local static is built on the first call, and C++ initializes it once even with
  // concurrent callers. Every later call shares the same tables.
  static const Syntax syntax(tree_sitter_c_sharp());
  return syntax;
}

std::vector<std::string> namespaces(const Input& in) {
  std::optional<TSNode> name;
  // Only the root's direct children are searched. A namespace without a `name` field leaves the
  // search going on to the next child.
  for_each_child(in.root, [&](TSNode child, TSFieldId) {
    if (name) return;
    const Kind kind = in.syntax.kind(child);
    if (kind == Kind::NamespaceDeclaration || kind == Kind::FileScopedNamespaceDeclaration)
      name = frame::field_child(child, in.syntax.name);
  });
  // A dotted name is split into its parts, so `Shop.Cart` gives {"Shop", "Cart"}.
  if (name) return frame::split_name(node_text(*name, in.source()), '.');
  constexpr std::array<std::string_view, 1> kSuffixes = {".cs"};
  constexpr std::array<std::string_view, 1> kFolders = {"src/"};
  // With no named namespace, the names come from the file path, using the `.cs` suffix and the
  // `src/` folder.
  return frame::path_namespaces(in.path(), kSuffixes, kFolders);
}

Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                  std::vector<Symbol>& symbols) {
  // A fresh walk is built over `symbols` and run from the root. Its error, if any, is passed back
  // unchanged.
  return DeclarationWalk(in, namespaces, symbols).run(in.root);
}

}  // namespace vornik::extract::csharp
