// Namespaces and the symbols of the top-level declarations of a TypeScript/JavaScript file, their
// class methods and interface members, and the CommonJS exports that make symbols public or add
// new ones.

#include <string>
#include <unordered_map>
#include <utility>

#include "extract/ecmascript/ecmascript.hpp"
#include "extract/ecmascript/passes.hpp"
#include "extract/frame/namespaces.hpp"
#include "extract/frame/source_text.hpp"
#include "extract/frame/walk.hpp"

namespace vornik::extract::ecmascript {

using symbol::Descriptor;
using graph::Symbol;
using graph::SymbolKind;
using graph::Visibility;

namespace {


// Puts the path's namespace descriptors first and the symbol's own descriptor last. For the
// namespaces src and app and Descriptor::term("x"), the list is the two namespace descriptors,
// then term x.
std::vector<Descriptor> with_namespaces(std::span<const std::string> namespaces, Descriptor last) {
  std::vector<Descriptor> descriptors = frame::namespace_descriptors(namespaces);
  descriptors.push_back(std::move(last));
  return descriptors;
}

// Turns a borrowed name into an owned string; an absent name stays absent, so callers can test one
// optional.
std::optional<std::string> owned(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

// Appends symbols for top-level declarations to the shared `symbols` list. CommonJsExportPass
// later indexes that same list by position, so this pass must run first.
class DeclarationPass {
 public:
  DeclarationPass(const Syntax& syntax, const frame::SourceText& text, const ExtractContext& ctx,
                  std::span<const std::string> namespaces, std::vector<Symbol>& symbols)
      : syntax_(syntax), text_(text), ctx_(ctx), namespaces_(namespaces), symbols_(symbols) {}

  // `statement` is the anchor passed to make_symbol, so an exported declaration is anchored at the
  // whole export statement. `declaration` supplies the name and signature. Enums and functions
  // take their name from an Identifier child; classes, interfaces and type aliases take it from a
  // TypeIdentifier child. Kinds that are not declarations fall to default and add nothing.
  void emit_declaration(TSNode declaration, TSNode statement, Visibility visibility) {
    switch (syntax_.kind(declaration)) {
      case Kind::EnumDeclaration:
        if (auto name = first_child_text(declaration, Kind::Identifier)) {
          // The enum's name is moved because nothing reads it afterwards.
          add(statement, std::move(*name), SymbolKind::Enum, visibility, &Descriptor::type, declaration);
        }
        return;
      case Kind::ClassDeclaration:
      case Kind::AbstractClassDeclaration:
        if (auto name = first_child_text(declaration, Kind::TypeIdentifier)) {
          // The class name is copied, not moved, because class_methods needs it afterwards as the
          // owner of each method.
          add(statement, *name, SymbolKind::Class, visibility, &Descriptor::type, declaration);
          class_methods(declaration, *name);
        }
        return;
      case Kind::FunctionDeclaration:
      case Kind::GeneratorFunctionDeclaration:
        if (auto name = first_child_text(declaration, Kind::Identifier)) {
          // Functions get a method descriptor through method_descriptor, which wraps
          // Descriptor::method so it fits the plain function-pointer parameter of add.
          add(statement, std::move(*name), SymbolKind::Function, visibility, &method_descriptor, declaration);
        }
        return;
      case Kind::LexicalDeclaration:
      case Kind::VariableDeclaration:
        variables(declaration, statement, visibility);
        return;
      case Kind::InterfaceDeclaration:
        if (auto name = first_child_text(declaration, Kind::TypeIdentifier)) {
          add(statement, *name, SymbolKind::Interface, visibility, &Descriptor::type, declaration);
          // An interface without a body still gets its own symbol, just no member symbols.
          if (const std::optional<TSNode> body = frame::field_child(declaration, syntax_.body))
            interface_members(*body, *name);
        }
        return;
      case Kind::TypeAliasDeclaration:
        if (auto name = first_child_text(declaration, Kind::TypeIdentifier)) {
          add(statement, *name, SymbolKind::TypeAlias, visibility, &Descriptor::type, declaration);
          const std::optional<TSNode> value = frame::field_child(declaration, syntax_.value);
          // Only an object-type alias has members: `type P = {x: number}` adds a Field x under P,
          // while `type S = string` adds only S.
          if (value && syntax_.kind(*value) == Kind::ObjectType) interface_members(*value, *name);
        }
        return;
      default:
        return;
    }
  }

 private:
  // The text of the first direct child of `kind` (named kinds only, so tokens never match); none
  // when there is none or it is MISSING or empty.
  std::optional<std::string> first_child_text(TSNode node, Kind kind) const {
    const std::optional<TSNode> child = frame::first_child_of_kind(syntax_.kinds, node, kind);
    return child ? owned(text_.name(*child)) : std::nullopt;
  }

  std::string signature_of(TSNode node) const { return one_line_signature(text_.text(node), "{"); }

  static Descriptor method_descriptor(std::string name) { return Descriptor::method(std::move(name)); }

  // `last(name)` takes its own copy of the name before `name` is moved into make_symbol, so the
  // descriptor always spells the same name as the symbol.
  void add(TSNode statement, std::string name, SymbolKind kind, Visibility visibility,
           Descriptor (*last)(std::string), TSNode declaration) {
    std::vector<Descriptor> descriptors = with_namespaces(namespaces_, last(name));
    symbols_.push_back(make_symbol(ctx_, statement, std::move(name), kind, visibility, std::move(descriptors),
                                   signature_of(declaration)));
  }

  // Every declarator is a Const sharing the statement's span and signature. The name is the
  // declarator's "name" when that is an identifier: with a destructuring pattern the first
  // identifier child would be the initialiser (`const {a} = obj` declares no `obj`).
  void variables(TSNode declaration, TSNode statement, Visibility visibility) {
    // The signature is computed at most once per declaration, and only if some declarator yields a
    // name. Every declarator in `let a = 1, b = 2` then shares one signature and one statement
    // span.
    std::optional<std::string> signature;
    for_each_child_node(declaration, [&](TSNode declarator) {
      if (syntax_.kind(declarator) != Kind::VariableDeclarator) return;
      const std::optional<TSNode> name = frame::field_child(declarator, syntax_.name);
      if (!name || syntax_.kind(*name) != Kind::Identifier) return;
      const std::optional<std::string_view> name_text = text_.name(*name);
      if (!name_text) return;
      if (!signature) signature = signature_of(declaration);
      std::string text(*name_text);
      std::vector<Descriptor> descriptors = with_namespaces(namespaces_, Descriptor::term(text));
      symbols_.push_back(make_symbol(ctx_, statement, std::move(text), SymbolKind::Const, visibility,
                                     std::move(descriptors), *signature));
    });
  }

  // Only method_definition children whose name is a property_identifier or a
  // private_property_identifier become Method symbols, anchored at the method itself. Any other
  // name kind is skipped. Each method's descriptors nest it under the class name.
  void class_methods(TSNode declaration, const std::string& class_name) {
    const std::optional<TSNode> body = frame::field_child(declaration, syntax_.body);
    if (!body) return;
    for_each_child_node(*body, [&](TSNode method) {
      if (syntax_.kind(method) != Kind::MethodDefinition) return;
      const std::optional<TSNode> name = frame::field_child(method, syntax_.name);
      if (!name) return;
      const Kind name_kind = syntax_.kind(*name);
      if (name_kind != Kind::PropertyIdentifier && name_kind != Kind::PrivatePropertyIdentifier) return;
      const std::optional<std::string> text = owned(text_.name(*name));
      if (!text) return;
      symbols_.push_back(make_symbol(ctx_, method, *text, SymbolKind::Method, method_visibility(method, *name),
                                     member_descriptors(namespaces_, class_name, Descriptor::method(*text)),
                                     signature_of(method)));
    });
  }

  // The modifiers come before the name, so the children after it (parameters, body) are not read.
  Visibility method_visibility(TSNode method, TSNode name) const {
    // The scan stops at the name node, so only the first accessibility_modifier before the name
    // decides. Text other than protected or private, or no modifier at all, gives Public; a #name
    // method without a modifier is therefore Public too.
    ts::Cursor cursor(method);
    if (!cursor.to_first_child()) return Visibility::Public;
    do {
      const TSNode child = cursor.node();
      if (ts_node_eq(child, name)) return Visibility::Public;
      if (syntax_.kind(child) != Kind::AccessibilityModifier) continue;
      const std::optional<std::string_view> modifier = text_.name(child);
      // A modifier whose text cannot be read counts as no modifier.
      if (!modifier) return Visibility::Public;
      if (*modifier == "protected") return Visibility::Protected;
      if (*modifier == "private") return Visibility::Private;
      return Visibility::Public;
    } while (cursor.to_next_sibling());
    return Visibility::Public;
  }

  // method_signature members become Methods with a method descriptor, and property_signature
  // members become Fields with a term descriptor. All are Public and nest under `owner`. Members
  // named other than by a property_identifier, and all other member kinds, are skipped.
  void interface_members(TSNode container, const std::string& owner) {
    for_each_child_node(container, [&](TSNode member) {
      const Kind kind = syntax_.kind(member);
      if (kind != Kind::MethodSignature && kind != Kind::PropertySignature) return;
      const std::optional<TSNode> name = frame::field_child(member, syntax_.name);
      if (!name || syntax_.kind(*name) != Kind::PropertyIdentifier) return;
      const std::optional<std::string_view> name_text = text_.name(*name);
      if (!name_text) return;
      std::string text(*name_text);
      const bool is_method = kind == Kind::MethodSignature;
      Descriptor last = is_method ? Descriptor::method(text) : Descriptor::term(text);
      symbols_.push_back(make_symbol(ctx_, member, std::move(text), is_method ? SymbolKind::Method : SymbolKind::Field,
                                     Visibility::Public, member_descriptors(namespaces_, owner, std::move(last)),
                                     signature_of(member)));
    });
  }

  // These are borrowed references and a span; the pass must not outlive the syntax, source text,
  // context, namespaces or symbol list it was built on.
  const Syntax& syntax_;
  const frame::SourceText& text_;
  const ExtractContext& ctx_;
  std::span<const std::string> namespaces_;
  std::vector<Symbol>& symbols_;
};

// Top-level assignments to exports.x, module.exports.x and module.exports.
class CommonJsExportPass {
 public:
  // Indexes every symbol already in the list, so an export can find a declaration by name. Because
  // the index stores positions, the list must not be reordered while the pass lives.
  CommonJsExportPass(const Syntax& syntax, const frame::SourceText& text, const ExtractContext& ctx,
                     std::span<const std::string> namespaces, std::vector<Symbol>& symbols)
      : syntax_(syntax), text_(text), ctx_(ctx), namespaces_(namespaces), symbols_(symbols) {
    for (std::size_t idx = 0; idx < symbols_.size(); ++idx) index_symbol(idx);
  }

  // Only a statement of the form `left = right`, whose left side is a member expression with a
  // plain property name, is read. `module.exports = ...` goes to module_exports; `exports.x = ...`
  // and `module.exports.x = ...` go to named_export.
  void statement(TSNode statement) {
    if (syntax_.kind(statement) != Kind::ExpressionStatement) return;
    const std::optional<TSNode> assignment =
        frame::first_child_of_kind(syntax_.kinds, statement, Kind::AssignmentExpression);
    if (!assignment) return;
    const std::optional<TSNode> left = frame::field_child(*assignment, syntax_.left);
    const std::optional<TSNode> right = frame::field_child(*assignment, syntax_.right);
    if (!left || !right || syntax_.kind(*left) != Kind::MemberExpression) return;
    const std::optional<TSNode> object = frame::field_child(*left, syntax_.object);
    const std::optional<TSNode> property = frame::field_child(*left, syntax_.property);
    if (!object || !property || syntax_.kind(*property) != Kind::PropertyIdentifier) return;
    const std::string_view property_text = text(*property);
    if (is_identifier(*object, "module") && property_text == "exports") {
      module_exports(*right, *assignment);
    } else if (is_exports_object(*object)) {
      named_export(property_text, *right, *assignment);
    }
  }

 private:
  std::string_view text(TSNode node) const { return text_.text(node); }

  // Texts are compared only when valid: the replacement text never equals a keyword.
  bool is_identifier(TSNode node, std::string_view expected) const {
    return syntax_.kind(node) == Kind::Identifier && text(node) == expected;
  }

  // Accepts `exports` itself and `module.exports`, the two objects that property exports hang on.
  bool is_exports_object(TSNode object) const {
    if (is_identifier(object, "exports")) return true;
    if (syntax_.kind(object) != Kind::MemberExpression) return false;
    const std::optional<TSNode> inner = frame::field_child(object, syntax_.object);
    const std::optional<TSNode> property = frame::field_child(object, syntax_.property);
    return inner && is_identifier(*inner, "module") && property && text(*property) == "exports";
  }

  // A known identifier on the right wins over the property name. With `function run(){}` declared,
  // `exports.go = run` makes run Public and adds nothing. Otherwise a symbol named like the
  // property is marked. Only when neither name is known is a new symbol named after the property
  // added.
  void named_export(std::string_view name, TSNode right, TSNode assignment) {
    if (syntax_.kind(right) == Kind::Identifier && mark(text(right))) return;
    if (mark(name)) return;
    synthesize(std::string(name), right, assignment);
  }

  // An identifier is marked, or synthesized under its own name. An object literal is read entry by
  // entry. Any other value, such as a class or function expression, is named by module_name from
  // the namespaces and path.
  void module_exports(TSNode right, TSNode assignment) {
    switch (syntax_.kind(right)) {
      case Kind::Identifier:
        if (!mark(text(right))) synthesize(std::string(text(right)), right, assignment);
        return;
      case Kind::Object:
        for_each_named_child_node(right, [&](TSNode entry) { object_entry(entry); });
        return;
      default: {
        std::string name = module_name(namespaces_, ctx_.path);
        if (!mark(name)) synthesize(std::move(name), right, assignment);
        return;
      }
    }
  }

  // `{foo}` marks foo or adds a symbol named foo. For `{a: b}`, a known b is marked; otherwise a
  // symbol named by the key's text is added, anchored at the value, and the key itself is never
  // looked up. Other entries, such as methods or spreads, add nothing.
  void object_entry(TSNode entry) {
    switch (syntax_.kind(entry)) {
      case Kind::ShorthandPropertyIdentifier:
        if (!mark(text(entry))) synthesize(std::string(text(entry)), entry, entry);
        return;
      case Kind::Pair: {
        const std::optional<TSNode> key = frame::field_child(entry, syntax_.key);
        const std::optional<TSNode> value = frame::field_child(entry, syntax_.value);
        if (!key || !value) return;
        if (syntax_.kind(*value) == Kind::Identifier && mark(text(*value))) return;
        synthesize(std::string(text(*key)), *value, *value);
        return;
      }
      default:
        return;
    }
  }

  // Makes every symbol of that name Public, methods and fields excepted.
  bool mark(std::string_view name) {
    auto it = by_name_.find(std::string(name));
    if (it == by_name_.end()) return false;
    for (std::size_t idx : it->second) symbols_[idx].visibility = Visibility::Public;
    return true;
  }

  // Function-like values give a Function with a method descriptor; anything else gives a Const
  // with a term descriptor. Either is always Public.
  void synthesize(std::string name, TSNode value, TSNode anchor) {
    if (name.empty()) return;  // a MISSING name node names nothing
    const Kind value_kind = syntax_.kind(value);
    const bool is_function = value_kind == Kind::Function || value_kind == Kind::ArrowFunction ||
                             value_kind == Kind::GeneratorFunction || value_kind == Kind::FunctionExpression;
    std::vector<Descriptor> descriptors =
        with_namespaces(namespaces_, is_function ? Descriptor::method(name) : Descriptor::term(name));
    symbols_.push_back(make_symbol(ctx_, anchor, std::move(name),
                                   is_function ? SymbolKind::Function : SymbolKind::Const, Visibility::Public,
                                   std::move(descriptors), one_line_signature(text(anchor), "{")));
    // Indexing the new symbol makes a later export of the same name mark it rather than add a
    // second one: `exports.a = 1; exports.a = 2` yields one symbol a.
    index_symbol(symbols_.size() - 1);
  }

  // Methods and fields are left out of the index, so `exports.run = run` never makes a class's run
  // method Public.
  void index_symbol(std::size_t idx) {
    const Symbol& symbol = symbols_[idx];
    if (symbol.kind == SymbolKind::Method || symbol.kind == SymbolKind::Field) return;
    by_name_[symbol.name].push_back(idx);
  }

  const Syntax& syntax_;
  const frame::SourceText& text_;
  const ExtractContext& ctx_;
  std::span<const std::string> namespaces_;
  std::vector<Symbol>& symbols_;
  std::unordered_map<std::string, std::vector<std::size_t>> by_name_;  // markable symbols
};

}  // namespace

// Splits the path on '/' and cuts the final part at its last dot. If the split gives src, util and
// io.test.ts, the result is src, util, io.test. A final part with no dot stays as it is.
std::vector<std::string> namespaces(std::string_view path) {
  std::vector<std::string> parts = frame::split_name(path, '/');
  if (!parts.empty()) {
    std::string& last = parts.back();
    const std::size_t dot = last.rfind('.');
    if (dot != std::string::npos) last.resize(dot);
  }
  return parts;
}

// Reads top-level children only. Each child of an export statement is offered as a Public
// declaration anchored at the statement, while any other child is a Private declaration anchored
// at itself. Expression statements are set aside for the CommonJS pass.
void collect_declarations(const frame::Input<Syntax>& in, std::span<const std::string> namespaces,
                          std::vector<Symbol>& symbols) {
  const Syntax& syntax = in.syntax;
  DeclarationPass pass(syntax, in.text, in.ctx, namespaces, symbols);
  std::vector<TSNode> statements;  // the top-level expression statements, for the CommonJS pass
  for_each_child_node(in.root, [&](TSNode child) {
    switch (syntax.kind(child)) {
      case Kind::ExportStatement:
        for_each_child_node(child, [&](TSNode part) { pass.emit_declaration(part, child, Visibility::Public); });
        return;
      case Kind::ExpressionStatement:
        statements.push_back(child);
        return;
      default:
        pass.emit_declaration(child, child, Visibility::Private);
        return;
    }
  });
  // Built only after every declaration has been added, because its constructor indexes the symbols
  // that exist at that moment. Statements are then read in source order, so earlier exports are
  // seen by later ones.
  CommonJsExportPass exports(syntax, in.text, in.ctx, namespaces, symbols);
  for (const TSNode statement : statements) exports.statement(statement);
}

}  // namespace vornik::extract::ecmascript
