// Ruby declarations: namespaces from the path, and the classes, modules, methods and constants
// of the top level and of class and module bodies.
#include <array>

#include "extract/frame/declaration_walk.hpp"
#include "extract/grammars.hpp"
#include "extract/ruby/passes.hpp"

namespace vornik::extract::ruby {

using symbol::Descriptor;
using graph::Symbol;
using graph::SymbolKind;
using graph::Visibility;

namespace {

/// The node's first line with its white space collapsed: what one_line_signature gives with no
/// stop characters, without scanning past the first line of a large class.
std::string first_line_signature(std::string_view text) {
  // When there is no newline, find returns npos and substr takes the whole text, so a one-line
  // node is signed in full.
  return one_line_signature(text.substr(0, text.find('\n')), "");
}

struct Item {
  TSNode node;
  // The walk records path_.size() here when it pushes a child, which is taken after the owner's
  // descriptor has been appended.
  std::size_t depth;  // descriptors of the namespaces and enclosing classes and modules
};

/// Class and module bodies nest as deep as the file makes them; the symbols come in document
/// order.
class DeclarationWalk : frame::DeclarationWalk<Syntax, Item> {
 public:
  using frame::DeclarationWalk<Syntax, Item>::DeclarationWalk;

  Result<void> run(TSNode root) {
    // Each item reached by the walk goes to visit, which returns false only when add_symbol fails.
    return walk_from_root(root, [&](const Item& item) { return visit(item); });
  }

 private:
  bool visit(const Item& item) {
    const Kind kind = syntax_.kind(item.node);
    SymbolKind symbol_kind;
    switch (kind) {
      case Kind::Class:
        symbol_kind = SymbolKind::Class;
        break;
      case Kind::Module:
        symbol_kind = SymbolKind::Module;
        break;
      case Kind::Method:
      case Kind::SingletonMethod:
        symbol_kind = SymbolKind::Method;
        break;
      case Kind::Assignment:
        symbol_kind = SymbolKind::Const;
        break;
      // Any other node gives no symbol and pushes no children, so nothing under it is declared by
      // this visit.
      default:
        return true;
    }
    const std::optional<TSNode> name =
        frame::field_child(item.node, kind == Kind::Assignment ? syntax_.left : syntax_.name);
    if (!name || (kind == Kind::Assignment && syntax_.kind(*name) != Kind::Constant)) return true;
    if (!text_.name(*name)) return true;  // a MISSING or empty name names nothing
    const std::string name_text(text_.text(*name));
    // Only classes and modules lead the walk into their bodies, so definitions inside method
    // bodies are not collected.
    const bool is_owner = kind == Kind::Class || kind == Kind::Module;
    // Owners get type descriptors and constants get term descriptors; both kinds of method,
    // including `def self.x`, get method descriptors.
    Descriptor own = is_owner                   ? Descriptor::type(name_text)
                     : kind == Kind::Assignment ? Descriptor::term(name_text)
                                                : Descriptor::method(name_text);
    // The signature is the first line with its white space collapsed, so `class  Foo <  Bar`
    // followed by a body becomes "class Foo < Bar".
    if (!add_symbol(item.node, name_text, symbol_kind, Visibility::Unknown, own,
                    first_line_signature(text_.text(item.node))))
      return false;
    if (!is_owner) return true;
    if (const std::optional<TSNode> body = frame::field_child(item.node, syntax_.body)) {
      // The owner's descriptor goes onto the shared path before its children are pushed, so each
      // child's depth includes this class or module.
      path_.push_back(std::move(own));
      push_children(*body, [&](TSNode child) { return Item{child, path_.size()}; });
    }
    return true;
  }
};

}  // namespace

// The kind names and field ids are resolved against the grammar once, when the Syntax is built.
Syntax::Syntax(const TSLanguage* language)
    : kinds(language, {{"class", Kind::Class},
                       {"module", Kind::Module},
                       {"singleton_class", Kind::SingletonClass},
                       {"method", Kind::Method},
                       {"singleton_method", Kind::SingletonMethod},
                       {"block", Kind::Block},
                       {"do_block", Kind::DoBlock},
                       {"body_statement", Kind::BodyStatement},
                       {"assignment", Kind::Assignment},
                       {"call", Kind::Call},
                       {"identifier", Kind::Identifier},
                       {"constant", Kind::Constant},
                       {"self", Kind::Self},
                       {"method_parameters", Kind::MethodParameters},
                       {"block_parameters", Kind::BlockParameters},
                       {"splat_parameter", Kind::SplatParameter},
                       {"block_parameter", Kind::BlockParameter},
                       {"keyword_parameter", Kind::KeywordParameter},
                       {"optional_parameter", Kind::OptionalParameter},
                       {"hash_splat_parameter", Kind::HashSplatParameter}}),
      body(frame::field_id(language, "body")),
      left(frame::field_id(language, "left")),
      method(frame::field_id(language, "method")),
      name(frame::field_id(language, "name")),
      parameters(frame::field_id(language, "parameters")),
      receiver(frame::field_id(language, "receiver")),
      superclass(frame::field_id(language, "superclass")) {}

const Syntax& syntax() {
  // The Syntax is built on the first call and shared after that, and its initialization is
  // thread-safe under C++ rules.
  static const Syntax syntax(tree_sitter_ruby());
  return syntax;
}

std::vector<std::string> namespaces(const Input& in) {
  // Ruby supplies only the .rb suffix and the three source folders, and path_namespaces turns the
  // path into namespaces from those.
  constexpr std::array<std::string_view, 1> kSuffixes = {".rb"};
  constexpr std::array<std::string_view, 3> kFolders = {"lib/", "app/", "src/"};
  return frame::path_namespaces(in.path(), kSuffixes, kFolders);
}

Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                  std::vector<Symbol>& symbols) {
  // The walk appends the symbols in document order through add_symbol, and a failed add ends up in
  // the returned Result.
  return DeclarationWalk(in, namespaces, symbols).run(in.root);
}

}  // namespace vornik::extract::ruby
