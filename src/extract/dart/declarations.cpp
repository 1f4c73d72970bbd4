// Dart declarations: the symbols of the top level (classes, mixins, extensions, enums,
// functions, type aliases, variables) and the members of class, mixin and extension bodies and
// the constants of enum bodies, with visibility from the name and one-line signatures.
#include "extract/dart/passes.hpp"
#include "extract/frame/walk.hpp"

namespace vornik::extract::dart {

using symbol::Descriptor;
using graph::Symbol;
using graph::SymbolKind;
using graph::Visibility;

namespace {

// Where a signature ends: types, aliases, variables and fields at a body or the end of the
// declaration; functions, methods and constructors also at an initialiser or an arrow body;
// enum constants also at the next constant.
constexpr std::string_view kTypeStops = "{;";
constexpr std::string_view kFunctionStops = "{;=";
constexpr std::string_view kConstantStops = "{;,";

Visibility visibility_of(std::string_view name) {
  return !name.empty() && name.front() == '_' ? Visibility::Internal : Visibility::Public;
}

class DeclarationWalk {
 public:
  DeclarationWalk(const Syntax& syntax, const ExtractContext& ctx, const frame::SourceText& text,
                  std::span<const std::string> namespaces, std::vector<Symbol>& symbols)
      : syntax_(syntax), ctx_(ctx), text_(text), path_(frame::namespace_descriptors(namespaces)), symbols_(symbols) {
    for (const Descriptor& step : path_) path_bytes_ += step.name.size();
  }

  Result<void> run(TSNode root) {
    bool within = true;
    for_each_child(root, [&](TSNode child, TSFieldId) {
      if (within) within = top_level(child);
    });
    if (!within) return std::unexpected(budget_.error(ctx_.path));
    return {};
  }

 private:
  std::string signature_of(TSNode node, std::string_view stops) const {
    return one_line_signature(text_.text(node), stops);
  }

  /// Appends one symbol whose identifier is the current path followed by `own`; false once the
  /// file's symbols hold more than the frame's limits.
  bool push(TSNode node, std::string name, SymbolKind kind, Descriptor own, std::string signature) {
    const std::uint64_t bytes = path_bytes_ + 2 * name.size() + signature.size();
    if (!budget_.charge(path_.size() + 1, bytes)) return false;
    const Visibility visibility = visibility_of(name);
    symbols_.push_back(make_symbol(ctx_, node, std::move(name), kind, visibility,
                                   frame::descriptors_under(path_, std::move(own)), std::move(signature)));
    return true;
  }

  bool top_level(TSNode node) {
    switch (syntax_.kind(node)) {
      case Kind::ClassDeclaration:
        return type_with_members(node, SymbolKind::Class);
      case Kind::MixinDeclaration:
        return type_with_members(node, SymbolKind::Trait);
      case Kind::ExtensionDeclaration:
        return type_with_members(node, SymbolKind::Class);
      case Kind::EnumDeclaration:
        return enum_with_constants(node);
      case Kind::FunctionDeclaration: {
        const std::optional<TSNode> signature = frame::field_child(node, syntax_.signature);
        if (!signature) return true;
        std::optional<std::string> name = text_.name_under(*signature, syntax_.name);
        if (!name) return true;
        Descriptor own = Descriptor::method(*name);
        return push(node, std::move(*name), SymbolKind::Function, std::move(own), signature_of(node, kFunctionStops));
      }
      case Kind::TypeAlias: {
        const std::optional<TSNode> name = frame::first_child_of_kind(syntax_.kinds, node, Kind::TypeIdentifier);
        const std::optional<std::string_view> name_text = name ? text_.name(*name) : std::nullopt;
        if (!name_text) return true;
        std::string text(*name_text);
        Descriptor own = Descriptor::type(text);
        return push(node, std::move(text), SymbolKind::TypeAlias, std::move(own), signature_of(node, kTypeStops));
      }
      case Kind::TopLevelVariableDeclaration:
        // Final and const variables without `late` sit in a static_final_declaration_list and
        // give no symbol.
        return variable_lists(node);
      default:
        return true;  // extension types, mixin application classes, top-level getters and
                      // setters and external functions give no symbol
    }
  }

  // Classes, mixins and extensions: the type, then the members of its body under its name. One
  // without a name (`class X = Y with Z;`, an unnamed extension) gives nothing at all.
  bool type_with_members(TSNode node, SymbolKind kind) {
    std::optional<std::string> name = text_.name_under(node, syntax_.name);
    if (!name) return true;
    if (!push(node, *name, kind, Descriptor::type(*name), signature_of(node, kTypeStops))) return false;
    const std::optional<TSNode> body = frame::field_child(node, syntax_.body);
    if (!body) return true;
    enter_type(std::move(*name));
    bool within = true;
    for_each_child(*body, [&](TSNode member, TSFieldId) {
      if (!within || syntax_.kind(member) != Kind::ClassMember) return;
      for_each_child(member, [&](TSNode child, TSFieldId) {
        if (within) within = class_member(child);
      });
    });
    leave_type();
    return within;
  }

  // The enum, then each named constant; the body's other members give nothing.
  bool enum_with_constants(TSNode node) {
    std::optional<std::string> name = text_.name_under(node, syntax_.name);
    if (!name) return true;
    if (!push(node, *name, SymbolKind::Enum, Descriptor::type(*name), signature_of(node, kTypeStops))) return false;
    const std::optional<TSNode> body = frame::field_child(node, syntax_.body);
    if (!body) return true;
    enter_type(std::move(*name));
    bool within = true;
    for_each_child(*body, [&](TSNode constant, TSFieldId) {
      if (!within || syntax_.kind(constant) != Kind::EnumConstant) return;
      std::optional<std::string> constant_name = text_.name_under(constant, syntax_.name);
      if (!constant_name) return;
      Descriptor own = Descriptor::term(*constant_name);
      within = push(constant, std::move(*constant_name), SymbolKind::Const, std::move(own),
                    signature_of(constant, kConstantStops));
    });
    leave_type();
    return within;
  }

  // One child of a class_member: constructors and fields of a declaration, or a method with a
  // body whose signature is a plain function signature (getters, setters, operators and
  // constructors or factories with bodies give nothing).
  bool class_member(TSNode node) {
    switch (syntax_.kind(node)) {
      case Kind::Declaration: {
        if (frame::first_child_of_kind(syntax_.kinds, node, Kind::ConstructorSignature)) {
          bool within = true;
          for_each_child(node, [&](TSNode child, TSFieldId) {
            if (!within || syntax_.kind(child) != Kind::ConstructorSignature) return;
            // `Point.named()` names three children `name` (Point, '.', named): the first counts.
            if (std::optional<std::string> name = text_.name_under(child, syntax_.name))
              within = method(std::move(*name), child);
          });
          return within;
        }
        return variable_lists(node);
      }
      case Kind::MethodDeclaration: {
        const std::optional<TSNode> signature = frame::field_child(node, syntax_.signature);
        if (!signature) return true;
        const std::optional<TSNode> function =
            frame::first_child_of_kind(syntax_.kinds, *signature, Kind::FunctionSignature);
        if (!function) return true;
        std::optional<std::string> name = text_.name_under(*function, syntax_.name);
        if (!name) return true;
        return method(std::move(*name), node);
      }
      default:
        return true;
    }
  }

  bool method(std::string name, TSNode node) {
    Descriptor own = Descriptor::method(name);
    return push(node, std::move(name), SymbolKind::Method, std::move(own), signature_of(node, kFunctionStops));
  }

  // One Static per name of the declaration's initialized_identifier_list children, each with
  // the declaration's span and signature.
  bool variable_lists(TSNode declaration) {
    std::optional<std::string> signature;  // made once: every name shares it
    bool within = true;
    for_each_child(declaration, [&](TSNode list, TSFieldId) {
      if (!within || syntax_.kind(list) != Kind::InitializedIdentifierList) return;
      for_each_child(list, [&](TSNode variable, TSFieldId) {
        if (!within || syntax_.kind(variable) != Kind::InitializedIdentifier) return;
        std::optional<std::string> name = text_.name_under(variable, syntax_.name);
        if (!name) return;
        if (!signature) signature = signature_of(declaration, kTypeStops);
        Descriptor own = Descriptor::term(*name);
        within = push(declaration, std::move(*name), SymbolKind::Static, std::move(own), *signature);
      });
    });
    return within;
  }

  void enter_type(std::string name) {
    path_bytes_ += name.size();
    path_.push_back(Descriptor::type(std::move(name)));
  }

  void leave_type() {
    path_bytes_ -= path_.back().name.size();
    path_.pop_back();
  }

  const Syntax& syntax_;
  const ExtractContext& ctx_;
  const frame::SourceText& text_;
  std::vector<Descriptor> path_;  // the namespaces, then the enclosing type inside a body
  std::uint64_t path_bytes_ = 0;
  std::vector<Symbol>& symbols_;
  frame::SymbolBudget budget_;
};

}  // namespace

Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                  std::vector<Symbol>& symbols) {
  return DeclarationWalk(in.syntax, in.ctx, in.text, namespaces, symbols).run(in.root);
}

}  // namespace vornik::extract::dart
