// Swift declarations: namespaces from the path, and the symbols of the top level and of type
// bodies (extensions add their members to the extended type) with kinds, visibility,
// signatures and the `main` entry point.
#include "extract/frame/declaration_walk.hpp"
#include "extract/frame/walk.hpp"
#include "extract/grammars.hpp"
#include "extract/swift/passes.hpp"

namespace vornik::extract::swift {

using symbol::Descriptor;
using graph::Symbol;
using graph::SymbolKind;
using graph::Visibility;

namespace {

// A signature ends at the body's brace or at the end of the line, whichever comes first
// outside brackets.
constexpr std::string_view kSignatureStops = "{\n";

// Only the first `modifiers` child, and within it the first visibility modifier, is read. Any
// missing piece, or a word such as `internal`, gives Internal.
Visibility read_visibility(TSNode node, const Syntax& syntax, const frame::SourceText& text) {
  const std::optional<TSNode> modifiers = frame::first_child_of_kind(syntax.kinds, node, Kind::Modifiers);
  if (!modifiers) return Visibility::Internal;
  const std::optional<TSNode> modifier =
      frame::first_child_of_kind(syntax.kinds, *modifiers, Kind::VisibilityModifier);
  if (!modifier) return Visibility::Internal;
  const std::string_view word = text.text(*modifier);
  if (word == "open" || word == "public") return Visibility::Public;
  if (word == "private" || word == "fileprivate") return Visibility::Private;
  return Visibility::Internal;
}

/// The first simple or type identifier in a depth-first, left-to-right walk of the named nodes
/// from `node` on: `Outer.Inner` names `Outer`.
std::optional<TSNode> leaf_type_name(TSNode node, const Syntax& syntax) {
  // An identifier passed in as `node` is returned at once, without looking at its children.
  std::vector<TSNode> stack{node};
  while (!stack.empty()) {
    const TSNode at = stack.back();
    stack.pop_back();
    const Kind kind = syntax.kind(at);
    if (kind == Kind::SimpleIdentifier || kind == Kind::TypeIdentifier) return at;
    push_named_children(stack, at);
  }
  return std::nullopt;
}

// An empty optional compares unequal to each of these words, so a declaration without a kind
// keyword gives Other.
SymbolKind class_kind(std::optional<std::string_view> declaration_kind) {
  if (declaration_kind == "class" || declaration_kind == "actor") return SymbolKind::Class;
  if (declaration_kind == "struct") return SymbolKind::Struct;
  if (declaration_kind == "enum") return SymbolKind::Enum;
  return SymbolKind::Other;
}

struct Item {
  TSNode node;
  std::size_t depth;  // descriptors of the namespaces and enclosing types
  bool in_type = false;  // the path ends with a Type descriptor
};

/// The declarations in document order, each type right before the symbols of its body.
class DeclarationWalk : frame::DeclarationWalk<Syntax, Item> {
 public:
  using frame::DeclarationWalk<Syntax, Item>::DeclarationWalk;

  // Each queued item, starting from the root's, goes to visit, and visit's bool is what
  // walk_from_root receives.
  Result<void> run(TSNode root) {
    return walk_from_root(root, [&](const Item& item) { return visit(item); });
  }

 private:

  /// The `bound_identifier` of the node's `name` pattern.
  std::optional<std::string> bound_name(TSNode node) const {
    const std::optional<TSNode> pattern = frame::field_child(node, syntax_.name);
    if (!pattern) return std::nullopt;
    return text_.name_under(*pattern, syntax_.bound_identifier);
  }

  /// Appends one symbol under the current path; false once the file's identifiers hold too many
  /// descriptors.
  bool push(TSNode node, std::string name, SymbolKind kind, Descriptor own) {
    // The signature is the node's text up to the first `{` or newline outside brackets, with runs
    // of white space collapsed. For example, "func f(a: Int,\n b: Int) -> Int {" gives "func f(a:
    // Int, b: Int) -> Int".
    return add_symbol(node, std::move(name), kind, read_visibility(node, syntax_, text_), std::move(own),
                      one_line_signature(text_.text(node), kSignatureStops));
  }

  bool visit(const Item& item) {
    const TSNode node = item.node;
    switch (syntax_.kind(node)) {
      case Kind::EnumEntry:
        if (std::optional<std::string> name = text_.name_under(node, syntax_.name)) {
          // The descriptor is built before the call because the same call moves the name. Argument
          // order is unspecified, so building it inside the call could read a moved-from string.
          Descriptor own = Descriptor::term(*name);
          return push(node, std::move(*name), SymbolKind::Const, std::move(own));
        }
        return true;
      case Kind::InitDeclaration:
        // Every initializer gets the fixed name "init", so overloaded initializers share a name
        // and descriptor.
        return push(node, "init", SymbolKind::Method, Descriptor::method("init"));
      case Kind::ClassDeclaration:
        return type_and_body(item);
      case Kind::ProtocolDeclaration:
        return protocol(item);
      case Kind::FunctionDeclaration: {
        std::optional<std::string> name = text_.name_under(node, syntax_.name);
        if (!name) return true;
        // The check runs before the name is moved into push. Any function named `main` is marked,
        // whether at top level or inside a type.
        const bool is_main = *name == "main";
        Descriptor own = Descriptor::method(*name);
        if (!push(node, std::move(*name), item.in_type ? SymbolKind::Method : SymbolKind::Function, std::move(own)))
          return false;
        // push returned true, so the symbol it appended is the last one in the list.
        if (is_main) symbols_.back().entry_points.push_back(graph::EntryPoint::main());
        return true;
      }
      case Kind::PropertyDeclaration: {
        std::optional<std::string> name = bound_name(node);
        if (!name) return true;
        Descriptor own = Descriptor::term(*name);
        return push(node, std::move(*name), property_kind(node), std::move(own));
      }
      case Kind::TypealiasDeclaration:
        if (std::optional<std::string> name = text_.name_under(node, syntax_.name)) {
          Descriptor own = Descriptor::type(*name);
          return push(node, std::move(*name), SymbolKind::TypeAlias, std::move(own));
        }
        return true;
      default:
        return true;  // statements, accessors and bodies of functions hold no symbols
    }
  }

  // `let` makes a constant; another mutability word (`var`) a static; no word a constant.
  SymbolKind property_kind(TSNode node) const {
    // A property without a value binding pattern counts as a constant.
    const std::optional<TSNode> pattern = frame::first_child_of_kind(syntax_.kinds, node, Kind::ValueBindingPattern);
    if (!pattern) return SymbolKind::Const;
    const std::optional<TSNode> mutability = frame::field_child(*pattern, syntax_.mutability);
    if (!mutability || text_.text(*mutability) == "let") return SymbolKind::Const;
    return SymbolKind::Static;
  }

  // Classes, structs, enums, actors and extensions; an extension makes no symbol of its own but
  // puts its members under the extended type's name.
  bool type_and_body(const Item& item) {
    const TSNode node = item.node;
    // A missing name, identifier or body makes no symbol, and the body's members are never queued.
    // The walk still goes on.
    const std::optional<TSNode> name_node = frame::field_child(node, syntax_.name);
    if (!name_node) return true;
    const std::optional<TSNode> leaf = leaf_type_name(*name_node, syntax_);
    const std::optional<TSNode> body = frame::field_child(node, syntax_.body);
    const std::optional<std::string_view> leaf_name = leaf ? text_.name(*leaf) : std::nullopt;
    if (!leaf_name || !body) return true;
    std::string name(*leaf_name);
    const std::optional<TSNode> keyword = frame::field_child(node, syntax_.declaration_kind);
    const std::optional<std::string_view> declaration_kind =
        keyword ? std::optional<std::string_view>(text_.text(*keyword)) : std::nullopt;
    // An extension adds no symbol but still pushes the type onto the path. So `extension
    // Outer.Inner { func f() }` puts `f` under the type `Outer`, as a method.
    if (declaration_kind != "extension" &&
        !push(node, name, class_kind(declaration_kind), Descriptor::type(name)))
      return false;
    // Each member's Item records the path length including this type and marks `in_type`, which is
    // what turns its functions into methods.
    path_.push_back(Descriptor::type(std::move(name)));
    push_children(*body, [&](TSNode member) { return Item{member, path_.size(), true}; });
    return true;
  }

  // A protocol's requirements are its members; nothing inside them is looked at.
  bool protocol(const Item& item) {
    // Requirements are pushed here directly instead of being queued, and only function and
    // property requirements make symbols. The protocol's own symbol is added even when it has no
    // body.
    const TSNode node = item.node;
    std::optional<std::string> name = text_.name_under(node, syntax_.name);
    if (!name) return true;
    if (!push(node, *name, SymbolKind::Interface, Descriptor::type(*name))) return false;
    const std::optional<TSNode> body = frame::field_child(node, syntax_.body);
    if (!body) return true;
    path_.push_back(Descriptor::type(std::move(*name)));
    // for_each_child cannot be stopped early, so once push reports the limit, the remaining
    // members are skipped by this flag.
    bool within_limit = true;
    for_each_child(*body, [&](TSNode member, TSFieldId) {
      if (!within_limit) return;
      switch (syntax_.kind(member)) {
        case Kind::ProtocolFunctionDeclaration:
          if (std::optional<std::string> method = text_.name_under(member, syntax_.name)) {
            Descriptor own = Descriptor::method(*method);
            within_limit = push(member, std::move(*method), SymbolKind::Method, std::move(own));
          }
          return;
        case Kind::ProtocolPropertyDeclaration:
          if (std::optional<std::string> property = bound_name(member)) {
            Descriptor own = Descriptor::term(*property);
            within_limit = push(member, std::move(*property), SymbolKind::Const, std::move(own));
          }
          return;
        default:
          return;
      }
    });
    return within_limit;
  }
};

}  // namespace

// Several grammar names share one Kind, such as the eight binary operator forms and the three
// effect forms (try, await, unsafe). Each field id is looked up once, here.
Syntax::Syntax(const TSLanguage* language)
    : kinds(language, {{"import_declaration", Kind::ImportDeclaration},
                       {"class_declaration", Kind::ClassDeclaration},
                       {"protocol_declaration", Kind::ProtocolDeclaration},
                       {"protocol_function_declaration", Kind::ProtocolFunctionDeclaration},
                       {"protocol_property_declaration", Kind::ProtocolPropertyDeclaration},
                       {"function_declaration", Kind::FunctionDeclaration},
                       {"init_declaration", Kind::InitDeclaration},
                       {"property_declaration", Kind::PropertyDeclaration},
                       {"typealias_declaration", Kind::TypealiasDeclaration},
                       {"enum_entry", Kind::EnumEntry},
                       {"modifiers", Kind::Modifiers},
                       {"visibility_modifier", Kind::VisibilityModifier},
                       {"value_binding_pattern", Kind::ValueBindingPattern},
                       {"inheritance_specifier", Kind::InheritanceSpecifier},
                       {"class_body", Kind::ClassBody},
                       {"enum_class_body", Kind::EnumClassBody},
                       {"protocol_body", Kind::ProtocolBody},
                       {"simple_identifier", Kind::SimpleIdentifier},
                       {"type_identifier", Kind::TypeIdentifier},
                       {"identifier", Kind::Identifier},
                       {"user_type", Kind::UserType},
                       {"type_arguments", Kind::TypeArguments},
                       {"array_type", Kind::ArrayType},
                       {"optional_type", Kind::OptionalType},
                       {"dictionary_type", Kind::DictionaryType},
                       {"type_annotation", Kind::TypeAnnotation},
                       {"parameter", Kind::Parameter},
                       {"pattern", Kind::Pattern},
                       {"lambda_function_type_parameters", Kind::LambdaFunctionTypeParameters},
                       {"lambda_parameter", Kind::LambdaParameter},
                       {"for_statement", Kind::ForStatement},
                       {"call_expression", Kind::CallExpression},
                       {"navigation_expression", Kind::NavigationExpression},
                       {"navigation_suffix", Kind::NavigationSuffix},
                       {"self_expression", Kind::SelfExpression},
                       {"value_argument_label", Kind::ValueArgumentLabel},
                       {"directly_assignable_expression", Kind::DirectlyAssignableExpression},
                       {"assignment", Kind::Assignment},
                       {"statements", Kind::Statements},
                       {"lambda_literal", Kind::LambdaLiteral},
                       {"additive_expression", Kind::BinaryExpression},
                       {"multiplicative_expression", Kind::BinaryExpression},
                       {"comparison_expression", Kind::BinaryExpression},
                       {"equality_expression", Kind::BinaryExpression},
                       {"conjunction_expression", Kind::BinaryExpression},
                       {"disjunction_expression", Kind::BinaryExpression},
                       {"bitwise_operation", Kind::BinaryExpression},
                       {"infix_expression", Kind::BinaryExpression},
                       {"nil_coalescing_expression", Kind::NilCoalescingExpression},
                       {"range_expression", Kind::RangeExpression},
                       {"open_start_range_expression", Kind::RangeExpression},
                       {"ternary_expression", Kind::TernaryExpression},
                       {"prefix_expression", Kind::PrefixExpression},
                       {"try_expression", Kind::EffectExpression},
                       {"await_expression", Kind::EffectExpression},
                       {"unsafe_expression", Kind::EffectExpression}}),
      body(frame::field_id(language, "body")),
      bound_identifier(frame::field_id(language, "bound_identifier")),
      declaration_kind(frame::field_id(language, "declaration_kind")),
      element(frame::field_id(language, "element")),
      end(frame::field_id(language, "end")),
      expr(frame::field_id(language, "expr")),
      external_name(frame::field_id(language, "external_name")),
      if_false(frame::field_id(language, "if_false")),
      if_nil(frame::field_id(language, "if_nil")),
      inherits_from(frame::field_id(language, "inherits_from")),
      item(frame::field_id(language, "item")),
      key(frame::field_id(language, "key")),
      mutability(frame::field_id(language, "mutability")),
      name(frame::field_id(language, "name")),
      operation(frame::field_id(language, "operation")),
      return_type(frame::field_id(language, "return_type")),
      rhs(frame::field_id(language, "rhs")),
      suffix(frame::field_id(language, "suffix")),
      target(frame::field_id(language, "target")),
      type(frame::field_id(language, "type")),
      value(frame::field_id(language, "value")),
      wrapped(frame::field_id(language, "wrapped")) {}

// The kind table and field ids are built on the first call and shared after that. Initialising a
// local static is thread-safe in C++.
const Syntax& syntax() {
  static const Syntax syntax(tree_sitter_swift());
  return syntax;
}

// The path's parts become the namespaces, with the text from the last dot onward removed from the
// final part. For example, parts "App", "main.swift" become "App", "main", and "a.b.swift" becomes
// "a.b". A final part without a dot is kept whole.
std::vector<std::string> namespaces(const Input& in) {
  std::vector<std::string> parts = frame::split_name(in.path(), '/');
  if (parts.empty()) return parts;
  std::string& last = parts.back();
  const std::size_t dot = last.rfind('.');
  if (dot != std::string::npos) last.erase(dot);
  return parts;
}

// Symbols are appended to the caller's vector in walk order. The Result reports what the walk
// returns.
Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                  std::vector<Symbol>& symbols) {
  return DeclarationWalk(in, namespaces, symbols).run(in.root);
}

}  // namespace vornik::extract::swift
