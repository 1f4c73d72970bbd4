// Kotlin declarations: namespaces from the package header or the path, and the symbols of the
// top level and of type bodies with their kinds, visibility, signatures and the `main` entry point.
#include <array>

#include "extract/frame/declaration_walk.hpp"
#include "extract/frame/walk.hpp"
#include "extract/grammars.hpp"
#include "extract/kotlin/passes.hpp"

namespace vornik::extract::kotlin {

using symbol::Descriptor;
using graph::Symbol;
using graph::SymbolKind;
using graph::Visibility;

namespace {

// A signature ends at the body's brace or at the end of the line, whichever comes first
// outside brackets.
constexpr std::string_view kSignatureStops = "{\n";

// Visibility comes only from the first visibility_modifier inside the first modifiers child; with
// no modifiers, no visibility modifier, or a word other than the three tested (such as `public`),
// the result is Public.
Visibility read_visibility(TSNode node, const Syntax& syntax, std::string_view source) {
  const std::optional<TSNode> modifiers = frame::first_child_of_kind(syntax.kinds, node, Kind::Modifiers);
  if (!modifiers) return Visibility::Public;
  const std::optional<TSNode> modifier =
      frame::first_child_of_kind(syntax.kinds, *modifiers, Kind::VisibilityModifier);
  if (!modifier) return Visibility::Public;
  const std::string_view text = node_text(*modifier, source);
  if (text == "private") return Visibility::Private;
  if (text == "internal") return Visibility::Internal;
  if (text == "protected") return Visibility::Protected;
  return Visibility::Public;
}

// An enum body makes an enum; otherwise `interface` among the words before the name (modifiers,
// annotations, keywords) makes an interface, so `fun interface` and `sealed interface` count.
SymbolKind class_kind(TSNode node, TSNode name, const Syntax& syntax, std::string_view source) {
  // The enum body check runs first, so an enum class with an enum_class_body is an Enum whatever
  // words precede its name.
  if (frame::first_child_of_kind(syntax.kinds, node, Kind::EnumClassBody)) return SymbolKind::Enum;
  const std::uint32_t start = ts_node_start_byte(node);
  // The head is the bytes from the start of the declaration up to its name, e.g. `sealed interface
  // Shape` gives "sealed interface ". This relies on the name starting at or after the
  // declaration's first byte.
  const std::string_view head = source.substr(start, ts_node_start_byte(name) - start);
  // A head that is not valid UTF-8 is not scanned and gives Class.
  if (!is_valid_utf8(head)) return SymbolKind::Class;
  std::size_t at = 0;
  // Splits the head at ASCII whitespace. Only a whole word equal to "interface" counts, so for
  // "sealed interface " the words "sealed" and "interface" are checked and the second returns
  // Interface.
  while (at < head.size()) {
    const std::size_t word_start = head.find_first_not_of(" \t\n\r\f\v", at);
    if (word_start == std::string_view::npos) break;
    std::size_t word_end = head.find_first_of(" \t\n\r\f\v", word_start);
    if (word_end == std::string_view::npos) word_end = head.size();
    if (head.substr(word_start, word_end - word_start) == "interface") return SymbolKind::Interface;
    at = word_end;
  }
  return SymbolKind::Class;
}

// One pending declaration. `depth` is the number of descriptors its symbol's path should hold.
// `in_type` is true for members of a class or enum body, which turns functions into methods and
// rules out the `main` entry point.
struct Item {
  TSNode node;
  std::size_t depth;  // descriptors of the namespaces and enclosing types
  bool in_type = false;
};

/// The declarations in document order, each type right before the symbols of its body.
class DeclarationWalk : frame::DeclarationWalk<Syntax, Item> {
 public:
  using frame::DeclarationWalk<Syntax, Item>::DeclarationWalk;

  // Each item the base walk yields goes to visit. A false result from visit marks a file past the
  // descriptor limit.
  Result<void> run(TSNode root) {
    return walk_from_root(root, [&](const Item& item) { return visit(item); });
  }

 private:

  // The text of the first identifier child; none when there is none or it is MISSING or empty.
  std::optional<std::string> identifier_name(TSNode node) const {
    // Uses the first identifier child, not a field, because enum entries and variable declarations
    // are read this way.
    const std::optional<TSNode> name = frame::first_child_of_kind(syntax_.kinds, node, Kind::Identifier);
    const std::optional<std::string_view> text = name ? name_text(*name, ctx_.source) : std::nullopt;
    if (!text) return std::nullopt;
    return std::string(*text);
  }

  // False when the identifiers would hold too many descriptors.
  bool visit(const Item& item) {
    const TSNode node = item.node;
    switch (syntax_.kind(node)) {
      case Kind::TypeAlias:
        // A type alias takes its name from the child under the `type` field; an alias without a
        // usable name adds no symbol.
        if (std::optional<std::string> name = text_.name_under(node, syntax_.type)) {
          Descriptor own = Descriptor::type(*name);
          return push(node, std::move(*name), SymbolKind::TypeAlias, std::move(own));
        }
        return true;
      case Kind::EnumEntry:
        if (std::optional<std::string> name = identifier_name(node)) {
          Descriptor own = Descriptor::term(*name);
          return push(node, std::move(*name), SymbolKind::Const, std::move(own));
        }
        return true;
      case Kind::CompanionObject:
        // A companion object without a name is recorded as a Class named "Companion".
        return type_and_body(node, text_.name_under(node, syntax_.name).value_or("Companion"), SymbolKind::Class);
      case Kind::ClassDeclaration: {
        const std::optional<TSNode> name = frame::field_child(node, syntax_.name);
        const std::optional<std::string_view> text = name ? name_text(*name, ctx_.source) : std::nullopt;
        if (!text) return true;
        // The name node itself, not only its text, goes to class_kind, which reads the words
        // between the declaration start and this node.
        return type_and_body(node, std::string(*text), class_kind(node, *name, syntax_, ctx_.source));
      }
      case Kind::ObjectDeclaration:
        if (std::optional<std::string> name = text_.name_under(node, syntax_.name))
          return type_and_body(node, std::move(*name), SymbolKind::Class);
        return true;
      case Kind::PropertyDeclaration:
        return property(node);
      case Kind::FunctionDeclaration: {
        std::optional<std::string> name = text_.name_under(node, syntax_.name);
        if (!name) return true;
        // is_main is decided before the name is moved into push. Only a top-level function named
        // exactly "main" qualifies.
        const bool is_main = !item.in_type && *name == "main";
        Descriptor own = Descriptor::method(*name);
        if (!push(node, std::move(*name), item.in_type ? SymbolKind::Method : SymbolKind::Function, std::move(own)))
          return false;
        // symbols_.back() is the symbol push just added, because push returned true.
        if (is_main) symbols_.back().entry_points.push_back(graph::EntryPoint::main());
        return true;
      }
      case Kind::SecondaryConstructor:
        // Every secondary constructor gets the same name and descriptor, so a class with two of
        // them yields two symbols called "constructor".
        return push(node, "constructor", SymbolKind::Method, Descriptor::method("constructor"));
      default:
        // Function bodies, accessors, init blocks and script statements hold no symbols.
        return true;
    }
  }

  // The first variable_declaration names the property; a destructuring declaration before it
  // (or none at all) names nothing.
  bool property(TSNode node) {
    std::optional<TSNode> declaration;
    bool decided = false;
    bool is_var = false;
    // `var` is noted on any child, even after the deciding child. The first variable_declaration
    // or multi_variable_declaration settles the name, so `val (a, b) = p` names nothing.
    for_each_child(node, [&](TSNode child, TSFieldId) {
      const Kind kind = syntax_.kind(child);
      if (kind == Kind::Var) is_var = true;
      if (decided) return;
      if (kind == Kind::VariableDeclaration) {
        declaration = child;
        decided = true;
      } else if (kind == Kind::MultiVariableDeclaration) {
        decided = true;
      }
    });
    if (!declaration) return true;
    std::optional<std::string> name = identifier_name(*declaration);
    if (!name) return true;
    Descriptor own = Descriptor::term(*name);
    // A `var` property becomes Static and a `val` property becomes Const.
    return push(node, std::move(*name), is_var ? SymbolKind::Static : SymbolKind::Const, std::move(own));
  }

  // `own` is passed to push by value, so a copy goes into the symbol before the original is
  // appended to path_.
  bool type_and_body(TSNode node, std::string name, SymbolKind kind) {
    Descriptor own = Descriptor::type(name);
    if (!push(node, std::move(name), kind, own)) return false;
    // From here on path_ includes this type. Each member Item therefore carries path_.size(), the
    // namespaces plus every enclosing type up to and including this one.
    path_.push_back(std::move(own));
    // The members of every class and enum body, in document order: the last body goes first
    // onto the stack.
    std::vector<TSNode> bodies;
    // A declaration can have more than one body child, and every class_body and enum_class_body is
    // gathered.
    for_each_child(node, [&](TSNode child, TSFieldId) {
      const Kind child_kind = syntax_.kind(child);
      if (child_kind == Kind::ClassBody || child_kind == Kind::EnumClassBody) bodies.push_back(child);
    });
    for (auto body = bodies.rbegin(); body != bodies.rend(); ++body)
      push_children(*body, [&](TSNode member) { return Item{member, path_.size(), true}; });
    return true;
  }

  // Every symbol here gets its visibility from its modifiers. Its signature is the node's text up
  // to the first '{' or newline outside brackets, e.g. `fun f(a: Int): Int {` stops before the
  // brace.
  bool push(TSNode node, std::string name, SymbolKind kind, Descriptor own) {
    return add_symbol(node, std::move(name), kind, read_visibility(node, syntax_, ctx_.source), std::move(own),
                      one_line_signature(text_.text(node), kSignatureStops));
  }
};

}  // namespace

// Maps grammar kind names to Kind values. "var" is the only entry marked anonymous, because it is
// a keyword token. The left, name and type field ids are 0 when the grammar has no such field, and
// field_child then returns none.
Syntax::Syntax(const TSLanguage* language)
    : kinds(language, {{"package_header", Kind::PackageHeader},
                       {"import", Kind::Import},
                       {"class_declaration", Kind::ClassDeclaration},
                       {"object_declaration", Kind::ObjectDeclaration},
                       {"companion_object", Kind::CompanionObject},
                       {"function_declaration", Kind::FunctionDeclaration},
                       {"secondary_constructor", Kind::SecondaryConstructor},
                       {"property_declaration", Kind::PropertyDeclaration},
                       {"type_alias", Kind::TypeAlias},
                       {"enum_entry", Kind::EnumEntry},
                       {"class_body", Kind::ClassBody},
                       {"enum_class_body", Kind::EnumClassBody},
                       {"modifiers", Kind::Modifiers},
                       {"visibility_modifier", Kind::VisibilityModifier},
                       {"var", Kind::Var, false},
                       {"identifier", Kind::Identifier},
                       {"qualified_identifier", Kind::QualifiedIdentifier},
                       {"user_type", Kind::UserType},
                       {"nullable_type", Kind::NullableType},
                       {"function_type", Kind::FunctionType},
                       {"parenthesized_type", Kind::ParenthesizedType},
                       {"type_arguments", Kind::TypeArguments},
                       {"delegation_specifiers", Kind::DelegationSpecifiers},
                       {"delegation_specifier", Kind::DelegationSpecifier},
                       {"function_value_parameters", Kind::FunctionValueParameters},
                       {"parameter", Kind::Parameter},
                       {"class_parameter", Kind::ClassParameter},
                       {"variable_declaration", Kind::VariableDeclaration},
                       {"multi_variable_declaration", Kind::MultiVariableDeclaration},
                       {"lambda_parameters", Kind::LambdaParameters},
                       {"for_statement", Kind::ForStatement},
                       {"call_expression", Kind::CallExpression},
                       {"navigation_expression", Kind::NavigationExpression},
                       {"this_expression", Kind::ThisExpression},
                       {"assignment", Kind::Assignment},
                       {"block", Kind::Block},
                       {"lambda_literal", Kind::LambdaLiteral},
                       {"anonymous_function", Kind::AnonymousFunction},
                       {"function_body", Kind::FunctionBody}}),
      left(frame::field_id(language, "left")),
      name(frame::field_id(language, "name")),
      type(frame::field_id(language, "type")) {}

// Built on the first call only. Its initialization as a function-local static is thread-safe in
// C++11 and later.
const Syntax& syntax() {
  static const Syntax syntax(tree_sitter_kotlin());
  return syntax;
}

// Only the first package_header child of the root is used, and within it the first
// qualified_identifier or identifier. For example, `package com.example.app` gives ["com",
// "example", "app"].
std::vector<std::string> namespaces(const Input& in) {
  std::optional<TSNode> package_name;
  for_each_child(in.root, [&](TSNode child, TSFieldId) {
    if (package_name || in.syntax.kind(child) != Kind::PackageHeader) return;
    for_each_child(child, [&](TSNode part, TSFieldId) {
      const Kind kind = in.syntax.kind(part);
      if (!package_name && (kind == Kind::QualifiedIdentifier || kind == Kind::Identifier)) package_name = part;
    });
  });
  // Split at '.', with empty parts dropped.
  if (package_name) return frame::split_name(node_text(*package_name, in.source()), '.');
  // Without a usable header, the path decides. For example, "src/foo/Bar.kt" loses ".kt", then
  // "src/", then splits into ["foo", "Bar"].
  constexpr std::array<std::string_view, 2> kSuffixes = {".kts", ".kt"};
  constexpr std::array<std::string_view, 1> kFolders = {"src/"};
  return frame::path_namespaces(in.path(), kSuffixes, kFolders);
}

Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                  std::vector<Symbol>& symbols) {
  // Symbols are added to the caller's vector in walk order, each type before its body's members.
  return DeclarationWalk(in, namespaces, symbols).run(in.root);
}

}  // namespace vornik::extract::kotlin
