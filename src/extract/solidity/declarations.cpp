// Solidity declarations: namespaces from the path, and the symbols of the source file and of
// contract, library and interface bodies, with the members of structs and enums.
#include <array>

#include "extract/frame/walk.hpp"
#include "extract/grammars.hpp"
#include "extract/solidity/passes.hpp"
#include "core/unicode_tables.hpp"

namespace vornik::extract::solidity {

using symbol::Descriptor;
using graph::Symbol;
using graph::SymbolKind;
using graph::Visibility;

namespace {

// Handed with every symbol's node text to one_line_signature as the characters at which its
// signature stops.
constexpr std::string_view kSignatureStops = "{;";

// Both `public` and `external` map to Public. Callers pass Internal themselves when a declaration
// has no visibility node, so Unknown comes only from a word not listed here.
Visibility visibility_of(std::string_view word) {
  if (word == "public" || word == "external") return Visibility::Public;
  if (word == "private") return Visibility::Private;
  if (word == "internal") return Visibility::Internal;
  return Visibility::Unknown;
}

/// Whether one of the text's words, split at Unicode white space, is exactly `word`.
bool has_word(std::string_view text, std::string_view word) {
  // `start` marks where the current word begins. `i` runs one past the end so that the last word
  // is compared too. For example, in "uint constant X" the space at 4 compares "uint", and the
  // space at 13 compares "constant" (bytes 5 to 12) and returns true.
  std::size_t start = 0;
  std::size_t i = 0;
  while (i <= text.size()) {
    // ASCII bytes and the end position advance by one byte. A multibyte character advances by the
    // length decode_utf8 reports.
    std::size_t length = 1;
    bool space = i == text.size();
    if (!space) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte < 0x80) {
        // Space plus the control range `\t` to `\r` (tab, newline, vertical tab, form feed,
        // carriage return).
        space = byte == ' ' || (byte >= '\t' && byte <= '\r');
      } else {
        // A character outside ASCII is judged by its decoded code point. Bytes that do not decode
        // count as part of a word.
        const std::optional<char32_t> c = unicode::decode_utf8(text.substr(i), length);
        space = c && unicode::is_white_space(*c);
      }
    }
    if (space) {
      if (text.substr(start, i - start) == word) return true;
      // The next word begins after the separator's full byte length, so a multibyte space never
      // leaks into it.
      start = i + length;
    }
    i += length;
  }
  return false;
}

// Walks the declaration tree from the root, pushing one Symbol per named declaration. It keeps a
// running descriptor count for the whole file, and a `false` from any push travels back up through
// declare and collect to stop the walk.
class DeclarationWalk {
 public:
  DeclarationWalk(const Syntax& syntax, const ExtractContext& ctx, const frame::SourceText& text,
                  std::vector<Symbol>& symbols)
      : syntax_(syntax), ctx_(ctx), text_(text), symbols_(symbols) {}

  /// Symbols of `node`'s direct children under `owner`; false once the file's identifiers hold
  /// too many descriptors.
  bool collect(TSNode node, const std::vector<Descriptor>& owner, SymbolKind function_kind) {
    bool within_limit = true;
    for_each_child(node, [&](TSNode child, TSFieldId) {
      // After the first `false`, the remaining children are still iterated but no longer declared,
      // and the `false` is returned.
      if (within_limit) within_limit = declare(child, owner, function_kind);
    });
    return within_limit;
  }

 private:
  // The text of the node's `name` child; none when it has none or it is MISSING or empty.
  std::optional<std::string> name_of(TSNode node) const { return text_.name_under(node, syntax_.name); }

  bool push(TSNode node, std::string name, SymbolKind kind, Visibility visibility,
            const std::vector<Descriptor>& owner, Descriptor own) {
    // A symbol's path is its owner's descriptors plus its own. With two namespace descriptors, a
    // contract costs 3 and each of its methods costs 4, so the two together add 7 to the file's
    // total.
    descriptors_made_ += owner.size() + 1;
    // The limit is checked before pushing, so the symbol that would cross it is not added.
    if (descriptors_made_ > frame::kMaxDescriptorsPerFile) return false;
    symbols_.push_back(make_symbol(ctx_, node, std::move(name), kind, visibility,
                                   frame::descriptors_under(owner, std::move(own)),
                                   one_line_signature(text_.text(node), kSignatureStops)));
    return true;
  }

  // Returns true for unnamed or unhandled nodes so the walk goes on. False comes only from push
  // once the limit is passed.
  bool declare(TSNode node, const std::vector<Descriptor>& owner, SymbolKind function_kind) {
    const Kind kind = syntax_.kind(node);
    switch (kind) {
      case Kind::ContractDeclaration:
      case Kind::LibraryDeclaration:
      case Kind::InterfaceDeclaration: {
        std::optional<std::string> name = name_of(node);
        // A contract without a usable name is skipped together with its whole body.
        if (!name) return true;
        Descriptor own = Descriptor::type(*name);
        // Interfaces become Interface. Contracts and libraries both become Class.
        const SymbolKind symbol_kind =
            kind == Kind::InterfaceDeclaration ? SymbolKind::Interface : SymbolKind::Class;
        if (!push(node, std::move(*name), symbol_kind, Visibility::Public, owner, own))
          return false;
        const std::optional<TSNode> body = frame::field_child(node, syntax_.body);
        // Direct children of the body are declared under the container's path, with functions as
        // Method. A missing body leaves only the container's own symbol.
        return !body || collect(*body, frame::descriptors_under(owner, std::move(own)), SymbolKind::Method);
      }
      case Kind::StructDeclaration:
        return struct_and_members(node, owner);
      case Kind::EnumDeclaration:
        return enum_and_values(node, owner);
      case Kind::EventDefinition:
      case Kind::ErrorDeclaration:
        // Events and errors are terms of kind Other, always Public.
        return term(node, SymbolKind::Other, Visibility::Public, owner);
      case Kind::ConstantVariableDeclaration:
        return term(node, SymbolKind::Const, Visibility::Public, owner);
      case Kind::StateVariableDeclaration: {
        const std::optional<TSNode> visibility = frame::field_child(node, syntax_.visibility);
        // A state variable without a visibility field is Internal.
        return term(node, state_variable_kind(node),
                    visibility ? visibility_of(text_.text(*visibility)) : Visibility::Internal, owner);
      }
      case Kind::UserDefinedTypeDefinition: {
        std::optional<std::string> name = name_of(node);
        if (!name) return true;
        Descriptor own = Descriptor::type(*name);
        return push(node, std::move(*name), SymbolKind::TypeAlias, Visibility::Public, owner, std::move(own));
      }
      case Kind::FunctionDefinition: {
        std::optional<std::string> name = name_of(node);
        if (!name) return true;
        // The visibility is found as a child of kind Visibility, not through a field.
        // `function_kind` is Function at file level and Method inside a contract, library or
        // interface.
        const std::optional<TSNode> visibility =
            frame::first_child_of_kind(syntax_.kinds, node, Kind::Visibility);
        Descriptor own = Descriptor::method(*name);
        return push(node, std::move(*name), function_kind,
                    visibility ? visibility_of(text_.text(*visibility)) : Visibility::Internal, owner, std::move(own));
      }
      case Kind::ModifierDefinition: {
        std::optional<std::string> name = name_of(node);
        if (!name) return true;
        Descriptor own = Descriptor::method(*name);
        // Modifiers are always recorded as Internal.
        return push(node, std::move(*name), SymbolKind::Method, Visibility::Internal, owner, std::move(own));
      }
      case Kind::ConstructorDefinition:
        // Constructors carry no name child, so the fixed name "constructor" is used.
        return push(node, "constructor", SymbolKind::Method, Visibility::Public, owner,
                    Descriptor::method("constructor"));
      case Kind::FallbackReceiveDefinition: {
        // The name is taken from the leading keyword of the node's text. For example, "  receive()
        // external payable {}" becomes "receive"; text starting with neither keyword is skipped.
        const std::string_view text = text_.text(node);
        // `std::min` turns a missing non-space character (npos) into the text's size, giving an
        // empty head that matches neither keyword.
        const std::string_view head = text.substr(std::min(text.find_first_not_of(" \t\n\r\f\v"), text.size()));
        const std::string_view name = head.starts_with("fallback") ? "fallback"
                                      : head.starts_with("receive") ? "receive"
                                                                    : std::string_view();
        if (name.empty()) return true;
        return push(node, std::string(name), SymbolKind::Method, Visibility::Public, owner,
                    Descriptor::method(std::string(name)));
      }
      default:
        return true;
    }
  }

  bool term(TSNode node, SymbolKind kind, Visibility visibility, const std::vector<Descriptor>& owner) {
    // Unnamed terms are skipped and do not count against the limit.
    std::optional<std::string> name = name_of(node);
    if (!name) return true;
    Descriptor own = Descriptor::term(*name);
    return push(node, std::move(*name), kind, visibility, owner, std::move(own));
  }

  // `immutable`, or `constant` among the declaration's words (its initial value included).
  SymbolKind state_variable_kind(TSNode node) const {
    if (frame::first_child_of_kind(syntax_.kinds, node, Kind::Immutable)) return SymbolKind::Const;
    // Only a whole word matches, so an identifier such as `constantRate` does not make a variable
    // Const.
    return has_word(text_.text(node), "constant") ? SymbolKind::Const : SymbolKind::Static;
  }

  bool struct_and_members(TSNode node, const std::vector<Descriptor>& owner) {
    // Pushes the struct, then each StructMember of its body as a Public Static term under the
    // struct's path. Other body children are ignored.
    std::optional<std::string> name = name_of(node);
    if (!name) return true;
    Descriptor own = Descriptor::type(*name);
    if (!push(node, std::move(*name), SymbolKind::Struct, Visibility::Public, owner, own)) return false;
    const std::optional<TSNode> body = frame::field_child(node, syntax_.body);
    if (!body) return true;
    // The struct's path is built once and shared by all of its members.
    const std::vector<Descriptor> struct_path = frame::descriptors_under(owner, std::move(own));
    bool within_limit = true;
    for_each_child(*body, [&](TSNode member, TSFieldId) {
      if (within_limit && syntax_.kind(member) == Kind::StructMember)
        within_limit = term(member, SymbolKind::Static, Visibility::Public, struct_path);
    });
    return within_limit;
  }

  bool enum_and_values(TSNode node, const std::vector<Descriptor>& owner) {
    // Pushes the enum, then each EnumValue as a Public Const term under the enum's path.
    std::optional<std::string> name = name_of(node);
    if (!name) return true;
    Descriptor own = Descriptor::type(*name);
    if (!push(node, std::move(*name), SymbolKind::Enum, Visibility::Public, owner, own)) return false;
    const std::optional<TSNode> body = frame::field_child(node, syntax_.body);
    if (!body) return true;
    const std::vector<Descriptor> enum_path = frame::descriptors_under(owner, std::move(own));
    bool within_limit = true;
    for_each_child(*body, [&](TSNode value, TSFieldId) {
      if (!within_limit || syntax_.kind(value) != Kind::EnumValue) return;
      // An enum value's name comes from `text_.name` on the value node itself, not from a `name`
      // child.
      const std::optional<std::string_view> name = text_.name(value);
      if (!name) return;
      std::string text(*name);
      Descriptor value_own = Descriptor::term(text);
      within_limit = push(value, std::move(text), SymbolKind::Const, Visibility::Public, enum_path,
                          std::move(value_own));
    });
    return within_limit;
  }

  const Syntax& syntax_;
  const ExtractContext& ctx_;
  const frame::SourceText& text_;
  std::vector<Symbol>& symbols_;
  // Counts across the whole walk at every nesting level, not per container.
  std::uint64_t descriptors_made_ = 0;
};

}  // namespace

// Maps the grammar's node type names to Kind and looks up each field id by name once, when
// syntax() first builds it.
Syntax::Syntax(const TSLanguage* language)
    : kinds(language, {{"contract_declaration", Kind::ContractDeclaration},
                       {"library_declaration", Kind::LibraryDeclaration},
                       {"interface_declaration", Kind::InterfaceDeclaration},
                       {"struct_declaration", Kind::StructDeclaration},
                       {"struct_member", Kind::StructMember},
                       {"enum_declaration", Kind::EnumDeclaration},
                       {"enum_value", Kind::EnumValue},
                       {"event_definition", Kind::EventDefinition},
                       {"error_declaration", Kind::ErrorDeclaration},
                       {"user_defined_type_definition", Kind::UserDefinedTypeDefinition},
                       {"constant_variable_declaration", Kind::ConstantVariableDeclaration},
                       {"state_variable_declaration", Kind::StateVariableDeclaration},
                       {"function_definition", Kind::FunctionDefinition},
                       {"modifier_definition", Kind::ModifierDefinition},
                       {"constructor_definition", Kind::ConstructorDefinition},
                       {"fallback_receive_definition", Kind::FallbackReceiveDefinition},
                       {"visibility", Kind::Visibility},
                       {"immutable", Kind::Immutable},
                       {"import_directive", Kind::ImportDirective},
                       {"inheritance_specifier", Kind::InheritanceSpecifier},
                       {"struct_field_assignment", Kind::StructFieldAssignment},
                       {"identifier", Kind::Identifier},
                       {"type_name", Kind::TypeName},
                       {"user_defined_type", Kind::UserDefinedType},
                       {"parameter", Kind::Parameter},
                       {"return_type_definition", Kind::ReturnTypeDefinition},
                       {"variable_declaration", Kind::VariableDeclaration},
                       {"variable_declaration_tuple", Kind::VariableDeclarationTuple},
                       {"expression", Kind::Expression},
                       {"call_expression", Kind::CallExpression},
                       {"member_expression", Kind::MemberExpression},
                       {"assignment_expression", Kind::AssignmentExpression},
                       {"augmented_assignment_expression", Kind::AugmentedAssignmentExpression},
                       {"block_statement", Kind::BlockStatement}}),
      ancestor(frame::field_id(language, "ancestor")),
      body(frame::field_id(language, "body")),
      function(frame::field_id(language, "function")),
      import_name(frame::field_id(language, "import_name")),
      key_identifier(frame::field_id(language, "key_identifier")),
      left(frame::field_id(language, "left")),
      name(frame::field_id(language, "name")),
      property(frame::field_id(language, "property")),
      type(frame::field_id(language, "type")),
      value_identifier(frame::field_id(language, "value_identifier")),
      visibility(frame::field_id(language, "visibility")) {}

// A function-local static is built on first use. C++ initializes it once, even when called from
// several threads.
const Syntax& syntax() {
  static const Syntax syntax(tree_sitter_solidity());
  return syntax;
}

std::vector<std::string> namespaces(const Input& in) {
  // Only the `.sol` suffix is cut, and no further parts are given.
  constexpr std::array<std::string_view, 1> kSuffixes = {".sol"};
  return frame::path_namespaces(in.path(), kSuffixes, {});
}

Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                  std::vector<Symbol>& symbols) {
  // The walk appends to `symbols`, so symbols pushed before the limit was hit remain there when an
  // error is returned.
  DeclarationWalk walk(in.syntax, in.ctx, in.text, symbols);
  // The namespaces become the owner path of file-level declarations, where functions are Function
  // rather than Method.
  if (!walk.collect(in.root, frame::namespace_descriptors(namespaces), SymbolKind::Function))
    return std::unexpected(frame::too_many_descriptors(in.ctx.path));
  return {};
}

}  // namespace vornik::extract::solidity
