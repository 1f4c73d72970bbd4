// Ruby declarations: namespaces from the path, and the classes, modules, methods and constants
// of the top level and of class and module bodies.
#include <array>

#include "extract/grammars.hpp"
#include "extract/ruby/passes.hpp"

namespace vornik::extract::ruby {
namespace {

/// The node's first line with its white space collapsed: what one_line_signature gives with no
/// stop characters, without scanning past the first line of a large class.
std::string first_line_signature(std::string_view text) {
  return one_line_signature(text.substr(0, text.find('\n')), "");
}

}  // namespace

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
  static const Syntax syntax(tree_sitter_ruby());
  return syntax;
}

std::vector<std::string> namespaces(const Input& in) {
  constexpr std::array<std::string_view, 1> kSuffixes = {".rb"};
  constexpr std::array<std::string_view, 3> kFolders = {"lib/", "app/", "src/"};
  return frame::path_namespaces(in.path(), kSuffixes, kFolders);
}

Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                  std::vector<Symbol>& symbols) {
  const Syntax& syntax = in.syntax;
  // Class and module bodies nest as deep as the file makes them: a work stack in document order.
  // `owners` holds the names of the classes and modules around the node being looked at.
  struct Item {
    TSNode node;
    std::size_t depth;  // how many classes and modules enclose it
  };
  WorkStack<Item> stack;
  std::vector<std::string_view> owners;
  std::uint64_t descriptors_made = 0;
  stack.push_children(in.root, [](TSNode child, TSFieldId) { return Item{child, 0}; });

  while (!stack.empty()) {
    const Item item = stack.pop();
    const Kind kind = syntax.kind(item.node);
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
      default:
        continue;
    }
    std::optional<TSNode> name = frame::field_child(item.node, kind == Kind::Assignment ? syntax.left : syntax.name);
    if (!name || (kind == Kind::Assignment && syntax.kind(*name) != Kind::Constant)) continue;
    if (!in.text.name(*name)) continue;  // a MISSING or empty name names nothing

    // Each identifier holds every enclosing owner: count before building it.
    descriptors_made += namespaces.size() + item.depth + 1;
    if (descriptors_made > frame::kMaxDescriptorsPerFile) return std::unexpected(frame::too_many_descriptors(in.path()));
    const std::string_view name_text = in.text.text(*name);
    owners.resize(item.depth);
    std::vector<Descriptor> descriptors = frame::namespace_descriptors(namespaces);
    descriptors.reserve(namespaces.size() + item.depth + 1);
    for (std::string_view owner : owners) descriptors.push_back(Descriptor::type(std::string(owner)));
    switch (symbol_kind) {
      case SymbolKind::Class:
      case SymbolKind::Module:
        descriptors.push_back(Descriptor::type(std::string(name_text)));
        break;
      case SymbolKind::Method:
        descriptors.push_back(Descriptor::method(std::string(name_text)));
        break;
      default:
        descriptors.push_back(Descriptor::term(std::string(name_text)));
        break;
    }
    symbols.push_back(make_symbol(in.ctx, item.node, std::string(name_text), symbol_kind, Visibility::Unknown,
                                  std::move(descriptors), first_line_signature(in.text.text(item.node))));

    if (kind != Kind::Class && kind != Kind::Module) continue;
    if (const std::optional<TSNode> body = frame::field_child(item.node, syntax.body)) {
      owners.push_back(name_text);
      stack.push_children(*body, [&](TSNode child, TSFieldId) { return Item{child, item.depth + 1}; });
    }
  }
  return {};
}

}  // namespace vornik::extract::ruby
