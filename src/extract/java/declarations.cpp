// Java declarations: namespaces, the top-level types and their members with visibility,
// signatures and entry points (main methods, HTTP-route annotations), and the JNI names of
// native methods.
#include <algorithm>
#include <array>
#include <initializer_list>

#include "extract/frame/walk.hpp"
#include "extract/grammars.hpp"
#include "extract/java/passes.hpp"

namespace vornik::extract::java {

using symbol::Descriptor;
using graph::Reference;
using graph::Symbol;
using graph::SymbolKind;
using graph::Visibility;

namespace {

using graph::EntryPoint;

// Matched by exact, case-sensitive comparison against the annotation name as simple_type_name
// reduces it with "."; each match adds one http_route entry point carrying that matched text, in
// the order the annotations appear.
constexpr std::array<std::string_view, 16> kHttpRouteAnnotations = {
    "GET",        "PUT",        "POST",        "HEAD",         "Path",          "PATCH",
    "DELETE",     "OPTIONS",    "Controller",  "GetMapping",   "PutMapping",    "PostMapping",
    "PatchMapping", "DeleteMapping", "RestController", "RequestMapping"};

// The same stop characters go to one_line_signature for every Java type, field and method, so all
// three kinds cut their signatures alike.
constexpr std::string_view kSignatureStops = "{;";

/// What a declaration's first `modifiers` child holds: the words the passes ask about and, when
/// asked for, the HTTP-route annotations in order. One scan answers every question about it.
struct Modifiers {
  // Each flag is set when its exact word appears as a modifier. Several can be set together;
  // visibility() settles any conflict by precedence, and words such as final or abstract set
  // nothing.
  bool is_private = false, is_protected = false, is_public = false, is_static = false, is_native = false;
  std::vector<EntryPoint> routes;

  // Precedence is private, then protected, then public. With none of them, an interface or
  // annotation-type member defaults to Public and anything else to Internal. For example, an
  // unmarked field is Public in an interface but Internal in a class. Top-level types always pass
  // false.
  Visibility visibility(bool owner_is_interface) const {
    if (is_private) return Visibility::Private;
    if (is_protected) return Visibility::Protected;
    if (is_public) return Visibility::Public;
    return owner_is_interface ? Visibility::Public : Visibility::Internal;
  }

  /// `main` when static, then the routes.
  std::vector<EntryPoint> entry_points(std::optional<std::string_view> name) {
    // A nullopt name never equals "main", so types never get a main entry. routes is moved out, so
    // call this once per Modifiers.
    if (name == "main" && is_static) routes.insert(routes.begin(), EntryPoint::main());
    return std::move(routes);
  }
};

// Only the first modifiers child of `node` is scanned. Annotations are ignored unless with_routes
// is set, and so is an annotation with no name field. Every other child is compared by its text.
Modifiers read_modifiers(TSNode node, const Syntax& syntax, std::string_view source, bool with_routes) {
  Modifiers found;
  const std::optional<TSNode> modifiers = frame::first_child_of_kind(syntax.kinds, node, Kind::Modifiers);
  if (!modifiers) return found;
  for_each_child(*modifiers, [&](TSNode child, TSFieldId) {
    const Kind kind = syntax.kind(child);
    if (kind == Kind::Annotation || kind == Kind::MarkerAnnotation) {
      if (!with_routes) return;
      const std::optional<TSNode> annotation_name = frame::field_child(child, syntax.name);
      if (!annotation_name) return;
      const std::string_view simple = simple_type_name(node_text(*annotation_name, source), ".");
      if (std::find(kHttpRouteAnnotations.begin(), kHttpRouteAnnotations.end(), simple) != kHttpRouteAnnotations.end())
        found.routes.push_back(EntryPoint::http_route(std::string(simple)));
      return;
    }
    const std::string_view word = node_text(child, source);
    if (word == "private") found.is_private = true;
    else if (word == "protected") found.is_protected = true;
    else if (word == "public") found.is_public = true;
    else if (word == "static") found.is_static = true;
    else if (word == "native") found.is_native = true;
  });
  return found;
}

// Records map to Class and annotation types to Interface. Anything else, such as an import or
// package declaration, gives nullopt and is skipped by the caller.
std::optional<SymbolKind> top_level_kind(Kind kind) {
  switch (kind) {
    case Kind::ClassDeclaration:
    case Kind::RecordDeclaration:
      return SymbolKind::Class;
    case Kind::EnumDeclaration:
      return SymbolKind::Enum;
    case Kind::InterfaceDeclaration:
    case Kind::AnnotationTypeDeclaration:
      return SymbolKind::Interface;
    default:
      return std::nullopt;
  }
}

// Holds the single SymbolBudget that every top-level type and member of the file is charged
// against. Symbols are appended to the caller's vector, which must outlive the collector.
class MemberCollector {
 public:
  MemberCollector(const Syntax& syntax, const ExtractContext& ctx, std::span<const std::string> namespaces,
                  std::vector<Symbol>& symbols)
      : syntax_(syntax), ctx_(ctx), namespaces_(namespaces), symbols_(symbols) {
    // The namespace byte total is computed once, so each charge adds a constant instead of
    // rescanning the parts.
    for (const std::string& part : namespaces) namespace_bytes_ += part.size();
  }

  /// Counts one more symbol whose descriptors end in `names` (its owner and itself) and whose
  /// name is the last of them; false once the file is past the limits.
  bool charge(std::initializer_list<std::string_view> names, std::string_view signature) {
    // The last name is counted twice: once in the descriptors and once as the symbol's own name.
    // Example: namespaces {"com","acme"} (7 bytes), names {"Foo","bar"}, a 10-byte signature:
    // 7+10+3+3+3 = 26 bytes and 2+2 = 4 descriptors. `names` must be non-empty; callers pass one
    // or two.
    std::uint64_t bytes = namespace_bytes_ + signature.size() + names.end()[-1].size();
    for (std::string_view name : names) bytes += name.size();
    return budget_.charge(namespaces_.size() + names.size(), bytes);
  }
  const frame::SymbolBudget& budget() const { return budget_; }

  /// The members of one type body; those of an enum's `enum_body_declarations` in place.
  void collect(TSNode body, std::string_view owner, bool owner_is_interface) {
    // Only direct children of the body are looked at, so types nested inside a type and their
    // members give no symbols. compact_constructor_declaration has no case here and adds nothing.
    for_each_child(body, [&](TSNode child, TSFieldId) {
      switch (syntax_.kind(child)) {
        case Kind::FieldDeclaration:
          return field(child, owner, owner_is_interface);
        case Kind::MethodDeclaration:
        case Kind::ConstructorDeclaration:
          return method(child, owner, owner_is_interface);
        case Kind::EnumBodyDeclarations:
          return collect(child, owner, owner_is_interface);  // one level: the grammar nests it no deeper
        default:
          return;
      }
    });
  }

 private:
  // Visibility is read once and shared by every declarator. Each declarator with a name field
  // becomes its own Static symbol whether or not the field says static. For example, `int a, b;`
  // gives symbols a and b with one shared signature.
  void field(TSNode node, std::string_view owner, bool owner_is_interface) {
    const Visibility visibility = read_modifiers(node, syntax_, ctx_.source, false).visibility(owner_is_interface);
    std::optional<std::string> signature;
    for_each_child(node, [&](TSNode child, TSFieldId field) {
      if (field != syntax_.declarator) return;
      const std::optional<std::string_view> name = frame::field_name(child, syntax_.name, ctx_.source);
      if (!name) return;
      // Every declarator repeats the whole declaration's signature.
      if (!signature) signature = one_line_signature(node_text(node, ctx_.source), kSignatureStops);
      std::string text(*name);
      // A declarator over budget is dropped, but the loop continues and charges each later
      // declarator too.
      if (!charge({owner, text}, *signature)) return;
      std::vector<Descriptor> descriptors = member_descriptors(namespaces_, owner, Descriptor::term(text));
      symbols_.push_back(make_symbol(ctx_, node, std::move(text), SymbolKind::Static, visibility,
                                     std::move(descriptors), *signature));
    });
  }

  // Constructors come through here as well and are named by their name field. Charging first means
  // a method over budget never has its annotations scanned.
  void method(TSNode node, std::string_view owner, bool owner_is_interface) {
    const std::optional<std::string_view> name = frame::field_name(node, syntax_.name, ctx_.source);
    if (!name) return;
    std::string text(*name);
    std::string signature = one_line_signature(node_text(node, ctx_.source), kSignatureStops);
    if (!charge({owner, text}, signature)) return;
    Modifiers modifiers = read_modifiers(node, syntax_, ctx_.source, true);
    // entries and descriptors both read `text` before it is moved into make_symbol below.
    std::vector<graph::EntryPoint> entries = modifiers.entry_points(text);
    std::vector<Descriptor> descriptors = member_descriptors(namespaces_, owner, Descriptor::method(text));
    symbols_.push_back(make_symbol(ctx_, node, std::move(text), SymbolKind::Method,
                                   modifiers.visibility(owner_is_interface), std::move(descriptors),
                                   std::move(signature)));
    // Entry points are set after the push because make_symbol takes none.
    symbols_.back().entry_points = std::move(entries);
  }

  const Syntax& syntax_;
  const ExtractContext& ctx_;
  std::span<const std::string> namespaces_;
  std::vector<Symbol>& symbols_;
  std::uint64_t namespace_bytes_ = 0;
  frame::SymbolBudget budget_;
};

}  // namespace

// Builds the kind table and resolves each field id once per language, so the passes compare ids
// instead of strings.
Syntax::Syntax(const TSLanguage* language)
    : kinds(language, {{"package_declaration", Kind::PackageDeclaration},
                       {"import_declaration", Kind::ImportDeclaration},
                       {"class_declaration", Kind::ClassDeclaration},
                       {"record_declaration", Kind::RecordDeclaration},
                       {"enum_declaration", Kind::EnumDeclaration},
                       {"interface_declaration", Kind::InterfaceDeclaration},
                       {"annotation_type_declaration", Kind::AnnotationTypeDeclaration},
                       {"enum_body_declarations", Kind::EnumBodyDeclarations},
                       {"field_declaration", Kind::FieldDeclaration},
                       {"method_declaration", Kind::MethodDeclaration},
                       {"constructor_declaration", Kind::ConstructorDeclaration},
                       {"compact_constructor_declaration", Kind::CompactConstructorDeclaration},
                       {"modifiers", Kind::Modifiers},
                       {"annotation", Kind::Annotation},
                       {"marker_annotation", Kind::MarkerAnnotation},
                       {"identifier", Kind::Identifier},
                       {"scoped_identifier", Kind::ScopedIdentifier},
                       {"type_identifier", Kind::TypeIdentifier},
                       {"scoped_type_identifier", Kind::ScopedTypeIdentifier},
                       {"generic_type", Kind::GenericType},
                       {"array_type", Kind::ArrayType},
                       {"type_arguments", Kind::TypeArguments},
                       {"wildcard", Kind::Wildcard},
                       {"type_list", Kind::TypeList},
                       {"extends_interfaces", Kind::ExtendsInterfaces},
                       {"asterisk", Kind::Asterisk},
                       {"this", Kind::This},
                       {"formal_parameters", Kind::FormalParameters},
                       {"formal_parameter", Kind::FormalParameter},
                       {"spread_parameter", Kind::SpreadParameter},
                       {"inferred_parameters", Kind::InferredParameters},
                       {"catch_formal_parameter", Kind::CatchFormalParameter},
                       {"variable_declarator", Kind::VariableDeclarator},
                       {"local_variable_declaration", Kind::LocalVariableDeclaration},
                       {"enhanced_for_statement", Kind::EnhancedForStatement},
                       {"method_invocation", Kind::MethodInvocation},
                       {"object_creation_expression", Kind::ObjectCreationExpression},
                       {"field_access", Kind::FieldAccess},
                       {"assignment_expression", Kind::AssignmentExpression},
                       {"operator_assignment", Kind::OperatorAssignment},
                       {"lambda_expression", Kind::LambdaExpression},
                       {"block", Kind::Block}}),
      body(frame::field_id(language, "body")),
      declarator(frame::field_id(language, "declarator")),
      element(frame::field_id(language, "element")),
      field(frame::field_id(language, "field")),
      interfaces(frame::field_id(language, "interfaces")),
      left(frame::field_id(language, "left")),
      name(frame::field_id(language, "name")),
      object(frame::field_id(language, "object")),
      parameters(frame::field_id(language, "parameters")),
      scope(frame::field_id(language, "scope")),
      superclass(frame::field_id(language, "superclass")),
      type(frame::field_id(language, "type")),
      value(frame::field_id(language, "value")) {}

// A function-local static: built on the first call and shared afterwards, with initialization that
// C++ makes thread-safe.
const Syntax& syntax() {
  static const Syntax syntax(tree_sitter_java());
  return syntax;
}

// Uses the first identifier or scoped_identifier of the first package declaration. For example,
// `package com.acme.util;` gives {"com","acme","util"}. Without a package declaration, the path is
// handed to path_namespaces with the ".java" suffix and the "src/" folder.
std::vector<std::string> namespaces(const Input& in) {
  std::optional<TSNode> package_name;
  for_each_child(in.root, [&](TSNode child, TSFieldId) {
    if (package_name || in.syntax.kind(child) != Kind::PackageDeclaration) return;
    for_each_child(child, [&](TSNode part, TSFieldId) {
      const Kind kind = in.syntax.kind(part);
      if (!package_name && (kind == Kind::Identifier || kind == Kind::ScopedIdentifier)) package_name = part;
    });
  });
  if (package_name) return frame::split_name(node_text(*package_name, in.source()), '.');
  constexpr std::array<std::string_view, 1> kSuffixes = {".java"};
  constexpr std::array<std::string_view, 1> kFolders = {"src/"};
  return frame::path_namespaces(in.path(), kSuffixes, kFolders);
}

// Only direct children of the root are looked at, so only top-level types become type symbols. A
// type that fails its charge is skipped along with all its members.
Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                  std::vector<Symbol>& symbols) {
  const Syntax& syntax = in.syntax;
  const ExtractContext& ctx = in.ctx;
  MemberCollector members(syntax, ctx, namespaces, symbols);
  for_each_child(in.root, [&](TSNode child, TSFieldId) {
    const Kind kind = syntax.kind(child);
    const std::optional<SymbolKind> symbol_kind = top_level_kind(kind);
    if (!symbol_kind) return;
    const std::optional<std::string_view> name = frame::field_name(child, syntax.name, ctx.source);
    if (!name) return;
    std::string text(*name);
    std::string signature = one_line_signature(node_text(child, ctx.source), kSignatureStops);
    // A type's descriptors are the namespaces plus itself, so only its own name is charged.
    if (!members.charge({text}, signature)) return;
    std::vector<Descriptor> descriptors = frame::namespace_descriptors(namespaces);
    descriptors.push_back(Descriptor::type(text));
    Modifiers modifiers = read_modifiers(child, syntax, ctx.source, true);
    symbols.push_back(make_symbol(ctx, child, text, *symbol_kind, modifiers.visibility(false), std::move(descriptors),
                                  std::move(signature)));
    // Types get only route annotations, such as RestController, never main.
    symbols.back().entry_points = modifiers.entry_points(std::nullopt);
    if (const std::optional<TSNode> body = frame::field_child(child, syntax.body)) {
      // Annotation types count as interfaces here, so their unmarked members default to Public.
      // Enums and records default to Internal.
      const bool is_interface = kind == Kind::InterfaceDeclaration || kind == Kind::AnnotationTypeDeclaration;
      members.collect(*body, text, is_interface);
    }
  });
  // Once the budget is exceeded, the whole file fails with an error even though symbols were
  // already appended.
  if (!members.budget().within()) return std::unexpected(members.budget().error(ctx.path));
  return {};
}

// Builds one Call reference per native method, named "Java_" + each namespace part + "_" + class +
// "_" + method. For example, package com.acme, class Lib, method load gives
// "Java_com_acme_Lib_load", placed at the method's name node. Only methods directly in top-level
// class, enum, record and interface bodies are considered.
void collect_jni_natives(const Input& in, std::span<const std::string> namespaces, std::vector<Reference>& refs) {
  const Syntax& syntax = in.syntax;
  const std::string_view source = in.source();
  // Without the word anywhere in the file no method is native: most files are spared the look.
  if (source.find("native") == std::string_view::npos) return;
  std::string prefix = "Java_";
  for (const std::string& part : namespaces) prefix += part + "_";
  for_each_child(in.root, [&](TSNode child, TSFieldId) {
    switch (syntax.kind(child)) {
      case Kind::ClassDeclaration:
      case Kind::EnumDeclaration:
      case Kind::RecordDeclaration:
      case Kind::InterfaceDeclaration:
        break;
      default:
        return;
    }
    const std::optional<std::string_view> class_name = frame::field_name(child, syntax.name, source);
    if (!class_name) return;
    const std::optional<TSNode> body = frame::field_child(child, syntax.body);
    if (!body) return;
    const std::string class_prefix = prefix + std::string(*class_name) + "_";
    for_each_child(*body, [&](TSNode member, TSFieldId) {
      // Routes are not needed here; only the native flag is read.
      if (syntax.kind(member) != Kind::MethodDeclaration || !read_modifiers(member, syntax, source, false).is_native) return;
      const std::optional<TSNode> method_node = frame::field_child(member, syntax.name);
      const std::optional<std::string_view> method_name =
          method_node ? name_text(*method_node, source) : std::nullopt;
      if (!method_name) return;
      push_ref(refs, class_prefix + std::string(*method_name), *method_node, in.path(), graph::RefRole::Call);
    });
  });
}

}  // namespace vornik::extract::java
