// The Shell front end (sh, bash and zsh files, one grammar): namespaces from the path, the
// functions defined at the top of the file, then command calls, variable reads and writes,
// function scopes and local bindings from one walk of the tree.
#include <array>

#include "extract/frontends.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/grammars.hpp"
#include "extract/shell/passes.hpp"

namespace vornik::extract {
namespace shell {

Syntax::Syntax(const TSLanguage* language)
    : kinds(language, {{"function_definition", Kind::FunctionDefinition},
                       {"command", Kind::Command},
                       {"command_name", Kind::CommandName},
                       {"word", Kind::Word},
                       {"variable_name", Kind::VariableName},
                       {"simple_expansion", Kind::SimpleExpansion},
                       {"expansion", Kind::Expansion},
                       {"variable_assignment", Kind::VariableAssignment},
                       {"declaration_command", Kind::DeclarationCommand},
                       {"for_statement", Kind::ForStatement}}),
      body(frame::field_id(language, "body")),
      name(frame::field_id(language, "name")),
      variable(frame::field_id(language, "variable")) {}

const Syntax& syntax() {
  static const Syntax syntax(tree_sitter_bash());
  return syntax;
}

namespace {

std::vector<std::string> namespaces(std::string_view path) {
  static constexpr std::array<std::string_view, 3> kSuffixes = {".sh", ".bash", ".zsh"};
  static constexpr std::array<std::string_view, 3> kFolders = {"src/", "bin/", "scripts/"};
  return frame::path_namespaces(path, kSuffixes, kFolders);
}

/// The functions among the root's direct children; functions defined anywhere else are not symbols.
Result<void> collect_declarations(TSNode root, const Syntax& syntax, const frame::SourceText& text,
                               const ExtractContext& ctx, std::span<const std::string> namespaces,
                               std::vector<Symbol>& symbols) {
  const std::vector<Descriptor> prefix = frame::namespace_descriptors(namespaces);
  std::uint64_t prefix_bytes = 0;
  for (const std::string& name : namespaces) prefix_bytes += name.size();
  frame::SymbolBudget budget;
  ts::Cursor cursor(root);
  if (!cursor.to_first_child()) return {};
  do {
    const TSNode node = cursor.node();
    if (syntax.kind(node) != Kind::FunctionDefinition) continue;
    const std::optional<TSNode> name_node = frame::field_child(node, syntax.name);
    const std::optional<std::string_view> name_text = name_node ? text.name(*name_node) : std::nullopt;
    if (!name_text) continue;
    const std::string_view name = *name_text;
    std::string signature = one_line_signature(text.text(node), "{");
    // The namespaces are repeated in every identifier.
    if (!budget.charge(prefix.size() + 1, prefix_bytes + 2 * name.size() + signature.size()))
      return std::unexpected(budget.error(ctx.path));
    std::vector<Descriptor> descriptors;
    descriptors.reserve(prefix.size() + 1);
    descriptors.insert(descriptors.end(), prefix.begin(), prefix.end());
    descriptors.push_back(Descriptor::method(std::string(name)));
    symbols.push_back(make_symbol(ctx, node, std::string(name), SymbolKind::Function, Visibility::Unknown,
                                  std::move(descriptors), std::move(signature)));
  } while (cursor.to_next_sibling());
  return {};
}

}  // namespace
}  // namespace shell

namespace {

// What the order of passes takes from Shell.
struct ShellTraits {
  static constexpr Language kLanguage = Language::Shell;
  static const TSLanguage* grammar() { return tree_sitter_bash(); }
  static constexpr frame::QueryCheck kQueries[] = {{shell::kCallQuery, frame::QueryUse::Calls}};
  using Syntax = shell::Syntax;
  using Input = frame::Input<Syntax>;
  static const Syntax& syntax() { return shell::syntax(); }
  static std::vector<std::string> namespaces(const Input& in) { return shell::namespaces(in.path()); }
  static Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                           std::vector<Symbol>& symbols) {
    return shell::collect_declarations(in.root, in.syntax, in.text, in.ctx, namespaces, symbols);
  }
  static Result<frame::WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
    return shell::walk_file(in, module_id_text);
  }
};

}  // namespace

Result<FileFacts> ShellExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<ShellTraits>(source, path);
}

}  // namespace vornik::extract
