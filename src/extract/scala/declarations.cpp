// Scala definitions: namespaces from the root's package clauses or the path, and the symbols of
// the top level (looked for through every node that is no definition) and of type and enum
// bodies, with visibility, signatures and the `main` entry point.
#include <algorithm>
#include <array>
#include <cstdint>

#include "extract/frame/declaration_walk.hpp"
#include "extract/frame/walk.hpp"
#include "extract/grammars.hpp"
#include "extract/scala/passes.hpp"

namespace vornik::extract::scala {

using symbol::Descriptor;
using symbol::MethodDisambiguator;
using graph::Symbol;
using graph::SymbolKind;
using graph::Visibility;

namespace {

// Signatures end at the body or at the end of a statement; those of terms and aliases also at
// their value, those of enum cases at the next case.
constexpr std::string_view kTypeStops = "{;";
constexpr std::string_view kCaseStops = "{;,";
constexpr std::string_view kTermStops = "{;=";

Visibility read_visibility(TSNode node, const Syntax& syntax, std::string_view source) {
  const std::optional<TSNode> modifiers = frame::first_child_of_kind(syntax.kinds, node, Kind::Modifiers);
  if (!modifiers) return Visibility::Public;
  const std::optional<TSNode> access = frame::first_child_of_kind(syntax.kinds, *modifiers, Kind::AccessModifier);
  if (!access) return Visibility::Public;
  // private[pkg] and protected[this] reach beyond the type but not everywhere.
  if (frame::first_child_of_kind(syntax.kinds, *access, Kind::AccessQualifier)) return Visibility::Internal;
  if (ts_node_child_count(*access) == 0) return Visibility::Public;
  const std::string_view word = node_text(ts_node_child(*access, 0), source);
  if (word == "protected") return Visibility::Protected;
  if (word == "private") return Visibility::Private;
  return Visibility::Public;
}

// TopLevel: a child of the root or of a node that is no definition; Members: a child of a
// type's or an enum's body, where nothing but definitions counts; ExtensionMembers: a child of an
// extension in such a body, a member too.
enum class Mode : std::uint8_t { TopLevel, Members, ExtensionMembers };
constexpr std::uint32_t kNoOwnMethods = UINT32_MAX;
struct Item {
  TSNode node;
  Mode mode;
  std::size_t depth;  // descriptors of the namespaces and enclosing types
  // Members and ExtensionMembers of a body holding an extension: the index of the names of the
  // body's own methods.
  std::uint32_t own_methods = kNoOwnMethods;
};

// An extension's method named as one of the type's own gets the next overload's identifier, so
// that neither takes the other's; the member keeps the plain one wherever the two stand.
MethodDisambiguator extension_overload() {
  static const MethodDisambiguator overload = *MethodDisambiguator::make("+1");
  return overload;
}

/// The definitions in document order, each type right before its members.
class DefinitionWalk : frame::DeclarationWalk<Syntax, Item> {
 public:
  using frame::DeclarationWalk<Syntax, Item>::DeclarationWalk;

  Result<void> run(TSNode root) {
    push_items(root, Mode::TopLevel, path_.size());
    return drain([&](const Item& item) { return visit(item); });
  }

 private:
  void push_items(TSNode container, Mode mode, std::size_t depth, std::uint32_t own_methods = kNoOwnMethods) {
    push_children(container, [&](TSNode child) { return Item{child, mode, depth, own_methods}; });
  }

  // The members of a type's or an enum's body; where an extension stands among them, the names of
  // the body's own methods are kept for its methods to check.
  void push_members(TSNode body) {
    bool has_extension = false;
    std::vector<std::string> names;
    for_each_child(body, [&](TSNode child, TSFieldId) {
      const Kind kind = syntax_.kind(child);
      if (kind == Kind::ExtensionDefinition) has_extension = true;
      if (kind != Kind::FunctionDefinition) return;
      if (std::optional<std::string> name = name_text(child)) names.push_back(std::move(*name));
    });
    std::uint32_t own_methods = kNoOwnMethods;
    if (has_extension && !names.empty()) {
      std::ranges::sort(names);
      own_methods = static_cast<std::uint32_t>(own_methods_.size());
      own_methods_.push_back(std::move(names));
    }
    push_items(body, Mode::Members, path_.size(), own_methods);
  }

  bool is_own_method(const Item& item, std::string_view name) const {
    return item.mode == Mode::ExtensionMembers && item.own_methods != kNoOwnMethods &&
           std::ranges::binary_search(own_methods_[item.own_methods], name);
  }

  // The text of the node's `name` child; none when it has none or it is MISSING or empty.
  std::optional<std::string> name_text(TSNode node) const {
    const std::optional<TSNode> name = frame::field_child(node, syntax_.name);
    return name ? text_of(*name) : std::nullopt;
  }

  std::optional<std::string> text_of(TSNode name) const {
    const std::optional<std::string_view> text = text_.name(name);
    if (!text) return std::nullopt;
    return std::string(*text);
  }

  // False when the identifiers would hold too many descriptors.
  bool visit(const Item& item) {
    const TSNode node = item.node;
    switch (syntax_.kind(node)) {
      case Kind::ClassDefinition:
        return type_def(node, SymbolKind::Class);
      case Kind::TraitDefinition:
        return type_def(node, SymbolKind::Trait);
      case Kind::ObjectDefinition:
        return type_def(node, SymbolKind::Module);
      case Kind::EnumDefinition:
        return enum_def(node);
      case Kind::TypeDefinition:
        if (std::optional<std::string> name = name_text(node)) {
          Descriptor own = Descriptor::type(*name);
          return push(node, std::move(*name), SymbolKind::TypeAlias, std::move(own), kTermStops);
        }
        return true;
      case Kind::ValDefinition:
        return val_or_var(node, SymbolKind::Const);
      case Kind::VarDefinition:
        return val_or_var(node, SymbolKind::Static);
      case Kind::FunctionDefinition: {
        std::optional<std::string> name = name_text(node);
        if (!name) return true;
        const bool is_main = *name == "main";
        Descriptor own = Descriptor::method(*name, is_own_method(item, *name) ? extension_overload()
                                                                                : MethodDisambiguator{});
        if (!push(node, std::move(*name), SymbolKind::Method, std::move(own), kTermStops)) return false;
        if (is_main) symbols_.back().entry_points.push_back(graph::EntryPoint::main());
        return true;
      }
      default:
        break;
    }
    if (item.mode != Mode::TopLevel) {
      // An extension's methods are members of the type around it, as at the top level they are
      // definitions of the file: its body's definitions are its own children.
      if (syntax_.kind(node) == Kind::ExtensionDefinition)
        push_items(node, Mode::ExtensionMembers, item.depth, item.own_methods);
      return true;
    }
    switch (syntax_.kind(node)) {
      case Kind::PackageObject:
        return type_def(node, SymbolKind::Module);
      case Kind::PackageClause:
        // A package body adds nothing to identifiers: only the root's clauses name namespaces.
        if (const std::optional<TSNode> body = frame::field_child(node, syntax_.body))
          push_items(*body, Mode::TopLevel, item.depth);
        return true;
      default:
        push_items(node, Mode::TopLevel, item.depth);
        return true;
    }
  }

  bool type_def(TSNode node, SymbolKind kind) {
    std::optional<std::string> name = name_text(node);
    if (!name) return true;
    Descriptor own = Descriptor::type(*name);
    if (!push(node, std::move(*name), kind, own, kTypeStops)) return false;
    if (const std::optional<TSNode> body = frame::field_child(node, syntax_.body)) {
      path_.push_back(std::move(own));
      push_members(*body);
    }
    return true;
  }

  // The enum, then every case of its body, then the other members of the body.
  bool enum_def(TSNode node) {
    std::optional<std::string> name = name_text(node);
    if (!name) return true;
    Descriptor own = Descriptor::type(*name);
    if (!push(node, std::move(*name), SymbolKind::Enum, own, kTypeStops)) return false;
    const std::optional<TSNode> body = frame::field_child(node, syntax_.body);
    if (!body) return true;
    path_.push_back(std::move(own));
    bool fits = true;
    for_each_child(*body, [&](TSNode definitions, TSFieldId) {
      if (!fits || syntax_.kind(definitions) != Kind::EnumCaseDefinitions) return;
      for_each_child(definitions, [&](TSNode enum_case, TSFieldId) {
        const Kind case_kind = syntax_.kind(enum_case);
        if (!fits || (case_kind != Kind::SimpleEnumCase && case_kind != Kind::FullEnumCase)) return;
        for_each_child(enum_case, [&](TSNode name_node, TSFieldId field) {
          const Kind name_kind = syntax_.kind(name_node);
          if (!fits || field != syntax_.name ||
              (name_kind != Kind::Identifier && name_kind != Kind::OperatorIdentifier))
            return;
          std::optional<std::string> case_name = text_of(name_node);
          if (!case_name) return;
          Descriptor case_own = Descriptor::term(*case_name);
          fits = push(enum_case, std::move(*case_name), SymbolKind::Const, std::move(case_own), kCaseStops);
        });
      });
    });
    if (!fits) return false;
    push_members(*body);
    return true;
  }

  // Only a plain name binds a symbol: tuples, typed and extractor patterns bind none.
  bool val_or_var(TSNode node, SymbolKind kind) {
    std::optional<std::string> name;
    if (const std::optional<TSNode> pattern = frame::field_child(node, syntax_.pattern)) {
      if (syntax_.kind(*pattern) != Kind::Identifier) return true;
      name = text_of(*pattern);
    } else {
      name = name_text(node);
    }
    if (!name) return true;
    Descriptor own = Descriptor::term(*name);
    return push(node, std::move(*name), kind, std::move(own), kTermStops);
  }

  bool push(TSNode node, std::string name, SymbolKind kind, Descriptor own, std::string_view stops) {
    return add_symbol(node, std::move(name), kind, read_visibility(node, syntax_, ctx_.source), std::move(own),
                      one_line_signature(text_.text(node), stops));
  }

  std::vector<std::vector<std::string>> own_methods_;  // sorted, one list per body with an extension
};

}  // namespace

Syntax::Syntax(const TSLanguage* language)
    : kinds(language, {{"package_clause", Kind::PackageClause},
                       {"package_object", Kind::PackageObject},
                       {"class_definition", Kind::ClassDefinition},
                       {"trait_definition", Kind::TraitDefinition},
                       {"object_definition", Kind::ObjectDefinition},
                       {"enum_definition", Kind::EnumDefinition},
                       {"enum_case_definitions", Kind::EnumCaseDefinitions},
                       {"simple_enum_case", Kind::SimpleEnumCase},
                       {"full_enum_case", Kind::FullEnumCase},
                       {"function_definition", Kind::FunctionDefinition},
                       {"type_definition", Kind::TypeDefinition},
                       {"val_definition", Kind::ValDefinition},
                       {"var_definition", Kind::VarDefinition},
                       {"extension_definition", Kind::ExtensionDefinition},
                       {"modifiers", Kind::Modifiers},
                       {"access_modifier", Kind::AccessModifier},
                       {"access_qualifier", Kind::AccessQualifier},
                       {"identifier", Kind::Identifier},
                       {"operator_identifier", Kind::OperatorIdentifier},
                       {"type_identifier", Kind::TypeIdentifier},
                       {"generic_type", Kind::GenericType},
                       {"stable_type_identifier", Kind::StableTypeIdentifier},
                       {"tuple_type", Kind::TupleType},
                       {"function_type", Kind::FunctionType},
                       {"extends_clause", Kind::ExtendsClause},
                       {"import_declaration", Kind::ImportDeclaration},
                       {"namespace_selectors", Kind::NamespaceSelectors},
                       {"namespace_wildcard", Kind::NamespaceWildcard},
                       {"as_renamed_identifier", Kind::AsRenamedIdentifier},
                       {"arrow_renamed_identifier", Kind::ArrowRenamedIdentifier},
                       {"parameters", Kind::Parameters},
                       {"parameter", Kind::Parameter},
                       {"class_parameter", Kind::ClassParameter},
                       {"call_expression", Kind::CallExpression},
                       {"generic_function", Kind::GenericFunction},
                       {"field_expression", Kind::FieldExpression},
                       {"assignment_expression", Kind::AssignmentExpression},
                       {"instance_expression", Kind::InstanceExpression},
                       {"template_body", Kind::TemplateBody},
                       {"block", Kind::Block}}),
      arguments(frame::field_id(language, "arguments")),
      body(frame::field_id(language, "body")),
      field(frame::field_id(language, "field")),
      function(frame::field_id(language, "function")),
      left(frame::field_id(language, "left")),
      name(frame::field_id(language, "name")),
      pattern(frame::field_id(language, "pattern")),
      return_type(frame::field_id(language, "return_type")),
      type(frame::field_id(language, "type")),
      value(frame::field_id(language, "value")) {}

const Syntax& syntax() {
  static const Syntax syntax(tree_sitter_scala());
  return syntax;
}

std::optional<std::string_view> scala_simple_type_name(TSNode node, const Syntax& syntax,
                                                       const frame::SourceText& text) {
  // A generic type's base may itself be generic: follow `type` down without recursion.
  for (;;) {
    switch (syntax.kind(node)) {
      case Kind::GenericType: {
        const std::optional<TSNode> base = frame::field_child(node, syntax.type);
        if (!base) return std::nullopt;
        node = *base;
        continue;
      }
      case Kind::TypeIdentifier:
      case Kind::StableTypeIdentifier:
        return simple_type_name(text.text(node), ".");
      default:
        return std::nullopt;
    }
  }
}

std::vector<std::string> namespaces(const Input& in) {
  std::vector<std::string> namespaces;
  for_each_child(in.root, [&](TSNode child, TSFieldId) {
    if (in.syntax.kind(child) != Kind::PackageClause) return;
    const std::optional<TSNode> name = frame::field_child(child, in.syntax.name);
    if (!name) return;
    for (std::string& part : frame::split_name(node_text(*name, in.source()), '.'))
      namespaces.push_back(std::move(part));
  });
  if (!namespaces.empty()) return namespaces;
  constexpr std::array<std::string_view, 2> kSuffixes = {".scala", ".sc"};
  constexpr std::array<std::string_view, 1> kFolders = {"src/"};
  return frame::path_namespaces(in.path(), kSuffixes, kFolders);
}

Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                  std::vector<Symbol>& symbols) {
  return DefinitionWalk(in, namespaces, symbols).run(in.root);
}

}  // namespace vornik::extract::scala
