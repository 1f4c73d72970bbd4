// PHP declarations: namespaces, and the functions and types of the root's list and of namespace
// bodies with their methods, constants and properties.
#include <array>

#include "extract/frame/walk.hpp"
#include "extract/grammars.hpp"
#include "extract/php/passes.hpp"
#include "extract/ts.hpp"

namespace vornik::extract::php {

using symbol::Descriptor;
using graph::Symbol;
using graph::SymbolKind;
using graph::Visibility;

namespace {

// Passed to one_line_signature as its stops for every signature built here: the opening brace of a
// body and the semicolon that ends a declaration.
constexpr std::string_view kSignatureStops = "{;";

/// The first visibility modifier decides; without one a member is public.
Visibility read_visibility(TSNode node, const Syntax& syntax, const frame::SourceText& text) {
  const std::optional<TSNode> modifier = frame::first_child_of_kind(syntax.kinds, node, Kind::VisibilityModifier);
  if (!modifier) return Visibility::Public;
  const std::string_view word = text.text(*modifier);
  if (word == "private") return Visibility::Private;
  if (word == "protected") return Visibility::Protected;
  // Only the exact words "private" and "protected" narrow visibility; "public" and any other
  // modifier text land here.
  return Visibility::Public;
}

// Maps the four type declarations to their symbol kind; nullopt tells collect that the node
// declares no type, so it is passed over.
std::optional<SymbolKind> type_kind(Kind kind) {
  switch (kind) {
    case Kind::ClassDeclaration:
      return SymbolKind::Class;
    case Kind::TraitDeclaration:
      return SymbolKind::Trait;
    case Kind::InterfaceDeclaration:
      return SymbolKind::Interface;
    case Kind::EnumDeclaration:
      return SymbolKind::Enum;
    default:
      return std::nullopt;
  }
}

// Turns declarations into symbols appended to the caller's vector. It holds references to the
// syntax, context, text, namespaces and output, so it must not outlive them, and one counter of
// descriptors spans every symbol of the file.
class DefCollector {
 public:
  DefCollector(const Syntax& syntax, const ExtractContext& ctx, const frame::SourceText& text,
               std::span<const std::string> namespaces, std::vector<Symbol>& symbols)
      : syntax_(syntax), ctx_(ctx), text_(text), namespaces_(namespaces), symbols_(symbols) {}

  /// The root's list, and each namespace body's list where the namespace stands.
  void collect(TSNode root) {
    // Only the root's children and the members of braced namespace bodies are visited, so
    // functions or classes nested in statements or other bodies yield no symbol here.
    WorkStack<TSNode> stack;
    stack.push_children(root, [](TSNode child, TSFieldId) { return child; });
    while (!stack.empty()) {
      const TSNode child = stack.pop();
      const Kind kind = syntax_.kind(child);
      // A namespace without a body field pushes nothing; the declarations that follow such a
      // statement are already root children and are visited anyway.
      if (kind == Kind::NamespaceDefinition) {
        if (const std::optional<TSNode> body = frame::field_child(child, syntax_.body))
          stack.push_children(*body, [](TSNode member, TSFieldId) { return member; });
      } else if (kind == Kind::FunctionDefinition) {
        const std::optional<TSNode> name = frame::field_child(child, syntax_.name);
        // The charge comes before the name is read, so a function whose name text turns out empty
        // still counts. Once the counter passes the limit every later charge fails too, since it
        // only grows. With namespaces {App, Models} a function charges 3.
        if (!name || !charge(namespaces_.size() + 1)) continue;
        const std::string_view name_text = text_.text(*name);
        std::vector<Descriptor> descriptors = frame::namespace_descriptors(namespaces_);
        // A free function ends in a method descriptor after the namespace parts, e.g. App, Models,
        // then helper.
        descriptors.push_back(Descriptor::method(std::string(name_text)));
        push_symbol(child, name_text, SymbolKind::Function, Visibility::Public, std::move(descriptors), signature(child));
      } else if (const std::optional<SymbolKind> symbol_kind = type_kind(kind)) {
        collect_type(child, kind, *symbol_kind);
      }
    }
  }

  /// Whether the identifiers made would exceed the per-file limit on descriptors.
  bool over_limit() const { return descriptors_made_ > frame::kMaxDescriptorsPerFile; }

 private:
  std::string signature(TSNode node) const { return one_line_signature(text_.text(node), kSignatureStops); }

  // Every identifier holds every namespace: count a symbol's descriptors before building it.
  bool charge(std::size_t descriptors) {
    descriptors_made_ += descriptors;
    return !over_limit();
  }

  // An empty name (a MISSING name node, or a property named only "$") makes no symbol.
  void push_symbol(TSNode node, std::string_view name, SymbolKind kind, Visibility visibility,
                   std::vector<Descriptor> descriptors, std::string signature) {
    if (name.empty()) return;
    symbols_.push_back(make_symbol(ctx_, node, std::string(name), kind, visibility, std::move(descriptors),
                                   std::move(signature)));
  }

  void collect_type(TSNode node, Kind kind, SymbolKind symbol_kind) {
    const std::optional<TSNode> name = frame::field_child(node, syntax_.name);
    if (!name || !charge(namespaces_.size() + 1)) return;
    const std::string_view owner = text_.text(*name);
    // Checked here rather than left to push_symbol so the members of a nameless type are skipped
    // as well; the type's charge is already spent.
    if (owner.empty()) return;  // a MISSING name: neither the type nor its members
    std::vector<Descriptor> descriptors = frame::namespace_descriptors(namespaces_);
    descriptors.push_back(Descriptor::type(std::string(owner)));
    push_symbol(node, owner, symbol_kind, Visibility::Public, std::move(descriptors), signature(node));

    const std::optional<TSNode> body = frame::field_child(node, syntax_.body);
    if (!body) return;
    // Members of an interface are public whatever modifiers they carry; see member_visibility.
    const bool is_interface = kind == Kind::InterfaceDeclaration;
    // Methods, constants and properties are the only members taken; every other body child makes
    // no symbol.
    for_each_child(*body, [&](TSNode member, TSFieldId) {
      switch (syntax_.kind(member)) {
        case Kind::MethodDeclaration:
          return method(member, owner, is_interface);
        case Kind::ConstDeclaration:
          return constants(member, owner, is_interface);
        case Kind::PropertyDeclaration:
          return properties(member, owner, is_interface);
        default:
          return;
      }
    });
  }

  Visibility member_visibility(TSNode node, bool owner_is_interface) const {
    return owner_is_interface ? Visibility::Public : read_visibility(node, syntax_, text_);
  }

  void method(TSNode node, std::string_view owner, bool owner_is_interface) {
    const std::optional<TSNode> name = frame::field_child(node, syntax_.name);
    // A member charges the namespace parts plus two, one for the owning type and one for itself: 4
    // under App\Models.
    if (!name || !charge(namespaces_.size() + 2)) return;
    const std::string_view name_text = text_.text(*name);
    push_symbol(node, name_text, SymbolKind::Method, member_visibility(node, owner_is_interface),
                member_descriptors(namespaces_, owner, Descriptor::method(std::string(name_text))), signature(node));
  }

  // Every element shares the declaration's node, visibility and signature.
  void constants(TSNode node, std::string_view owner, bool owner_is_interface) {
    // For `const A = 1, B = 2;` two Const symbols result, both anchored at the whole declaration
    // node.
    const Visibility visibility = member_visibility(node, owner_is_interface);
    std::optional<std::string> shared_signature;
    for_each_child(node, [&](TSNode element, TSFieldId) {
      if (syntax_.kind(element) != Kind::ConstElement) return;
      const std::optional<TSNode> name = frame::first_child_of_kind(syntax_.kinds, element, Kind::Name);
      if (!name || !charge(namespaces_.size() + 2)) return;
      // The signature is built at most once, and only when some element gets past its name and
      // charge checks.
      if (!shared_signature) shared_signature = signature(node);
      const std::string_view name_text = text_.text(*name);
      push_symbol(node, name_text, SymbolKind::Const, visibility,
                  member_descriptors(namespaces_, owner, Descriptor::term(std::string(name_text))), *shared_signature);
    });
  }

  // Property elements are named through their name field, unlike constants, which take their first
  // Name child.
  void properties(TSNode node, std::string_view owner, bool owner_is_interface) {
    const Visibility visibility = member_visibility(node, owner_is_interface);
    std::optional<std::string> shared_signature;
    for_each_child(node, [&](TSNode element, TSFieldId) {
      if (syntax_.kind(element) != Kind::PropertyElement) return;
      const std::optional<TSNode> name = frame::field_child(element, syntax_.name);
      if (!name || !charge(namespaces_.size() + 2)) return;
      if (!shared_signature) shared_signature = signature(node);
      std::string_view name_text = text_.text(*name);
      // `$count` is stored as `count`; a bare "$" leaves an empty name that push_symbol drops.
      if (name_text.starts_with('$')) name_text.remove_prefix(1);
      push_symbol(node, name_text, SymbolKind::Static, visibility,
                  member_descriptors(namespaces_, owner, Descriptor::term(std::string(name_text))), *shared_signature);
    });
  }

  const Syntax& syntax_;
  const ExtractContext& ctx_;
  const frame::SourceText& text_;
  std::span<const std::string> namespaces_;
  std::vector<Symbol>& symbols_;
  // Counts every descriptor charged across the file, including those of symbols later dropped for
  // an empty name.
  std::uint64_t descriptors_made_ = 0;
};

}  // namespace

// Each grammar node type name maps to its Kind, and each field id is looked up by name in the same
// language.
Syntax::Syntax(const TSLanguage* language)
    : kinds(language, {{"namespace_definition", Kind::NamespaceDefinition},
                       {"function_definition", Kind::FunctionDefinition},
                       {"class_declaration", Kind::ClassDeclaration},
                       {"trait_declaration", Kind::TraitDeclaration},
                       {"interface_declaration", Kind::InterfaceDeclaration},
                       {"enum_declaration", Kind::EnumDeclaration},
                       {"method_declaration", Kind::MethodDeclaration},
                       {"const_declaration", Kind::ConstDeclaration},
                       {"const_element", Kind::ConstElement},
                       {"property_declaration", Kind::PropertyDeclaration},
                       {"property_element", Kind::PropertyElement},
                       {"visibility_modifier", Kind::VisibilityModifier},
                       {"base_clause", Kind::BaseClause},
                       {"class_interface_clause", Kind::ClassInterfaceClause},
                       {"namespace_use_clause", Kind::NamespaceUseClause},
                       {"name", Kind::Name},
                       {"qualified_name", Kind::QualifiedName},
                       {"relative_name", Kind::RelativeName},
                       {"named_type", Kind::NamedType},
                       {"optional_type", Kind::OptionalType},
                       {"union_type", Kind::UnionType},
                       {"intersection_type", Kind::IntersectionType},
                       {"anonymous_function", Kind::AnonymousFunction},
                       {"arrow_function", Kind::ArrowFunction},
                       {"simple_parameter", Kind::SimpleParameter},
                       {"variadic_parameter", Kind::VariadicParameter},
                       {"property_promotion_parameter", Kind::PropertyPromotionParameter},
                       {"by_ref", Kind::ByRef},
                       {"variable_name", Kind::VariableName},
                       {"foreach_statement", Kind::ForeachStatement},
                       {"assignment_expression", Kind::AssignmentExpression},
                       {"compound_statement", Kind::CompoundStatement},
                       {"function_call_expression", Kind::FunctionCallExpression},
                       {"member_call_expression", Kind::MemberCallExpression}}),
      body(frame::field_id(language, "body")),
      function(frame::field_id(language, "function")),
      left(frame::field_id(language, "left")),
      name(frame::field_id(language, "name")),
      object(frame::field_id(language, "object")),
      parameters(frame::field_id(language, "parameters")),
      return_type(frame::field_id(language, "return_type")),
      type(frame::field_id(language, "type")) {}

// A function-local static, so the tables are built on the first call and the same object is
// returned on every later one.
const Syntax& syntax() {
  static const Syntax syntax(tree_sitter_php());
  return syntax;
}

// `App\Models\User` gives `User`.
std::string_view simple_name(std::string_view text) { return simple_type_name(text, "\\"); }

std::vector<std::string> namespaces(const Input& in) {
  std::vector<std::string> parts;
  ts::Cursor cursor(in.root);
  // Only the root's direct children are searched, so a namespace definition nested anywhere deeper
  // is never taken.
  if (cursor.to_first_child()) {
    do {
      const TSNode child = cursor.node();
      if (in.syntax.kind(child) != Kind::NamespaceDefinition) continue;
      const std::optional<TSNode> name = frame::field_child(child, in.syntax.name);
      if (!name) continue;
      // `namespace App\Models;` gives {App, Models}; a name that splits into no parts lets the
      // search go on to the next definition, and if none gives parts the path decides.
      parts = frame::split_name(in.text.text(*name), '\\');
      if (!parts.empty()) return parts;
    } while (cursor.to_next_sibling());
  }
  constexpr std::array<std::string_view, 1> kSuffixes = {".php"};
  constexpr std::array<std::string_view, 1> kFolders = {"src/"};
  return frame::path_namespaces(in.path(), kSuffixes, kFolders);
}

Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                  std::vector<Symbol>& symbols) {
  DefCollector collector(in.syntax, in.ctx, in.text, namespaces, symbols);
  collector.collect(in.root);
  // Symbols pushed before the limit was passed are left in `symbols`; the error is built from the
  // context's path.
  if (collector.over_limit()) return std::unexpected(frame::too_many_descriptors(in.ctx.path));
  return {};
}

}  // namespace vornik::extract::php
