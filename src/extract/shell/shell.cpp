// The Shell front end (sh, bash and zsh files, one grammar): namespaces from the path, the
// functions defined at the top of the file, then command calls, variable reads and writes,
// function scopes and local bindings from one walk of the tree.
#include <array>

#include "extract/frame/front_end.hpp"
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/shell/passes.hpp"
#include "extract/ts.hpp"

namespace vornik::extract {

using symbol::Descriptor;
using graph::Symbol;
using graph::SymbolKind;
using graph::Visibility;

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

std::vector<std::string> namespaces(const Input& in) {
  static constexpr std::array<std::string_view, 3> kSuffixes = {".sh", ".bash", ".zsh"};
  static constexpr std::array<std::string_view, 3> kFolders = {"src/", "bin/", "scripts/"};
  return frame::path_namespaces(in.path(), kSuffixes, kFolders);
}

/// The functions among the root's direct children; functions defined anywhere else are not symbols.
Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                  std::vector<Symbol>& symbols) {
  const std::vector<Descriptor> prefix = frame::namespace_descriptors(namespaces);
  std::uint64_t prefix_bytes = 0;
  for (const std::string& name : namespaces) prefix_bytes += name.size();
  frame::SymbolBudget budget;
  ts::Cursor cursor(in.root);
  if (!cursor.to_first_child()) return {};
  do {
    const TSNode node = cursor.node();
    if (in.syntax.kind(node) != Kind::FunctionDefinition) continue;
    const std::optional<TSNode> name_node = frame::field_child(node, in.syntax.name);
    const std::optional<std::string_view> name_text = name_node ? in.text.name(*name_node) : std::nullopt;
    if (!name_text) continue;
    const std::string_view name = *name_text;
    std::string signature = one_line_signature(in.text.text(node), "{");
    // The namespaces are repeated in every identifier.
    if (!budget.charge(prefix.size() + 1, prefix_bytes + 2 * name.size() + signature.size()))
      return std::unexpected(budget.error(in.path()));
    symbols.push_back(make_symbol(in.ctx, node, std::string(name), SymbolKind::Function, Visibility::Unknown,
                                  frame::descriptors_under(prefix, Descriptor::method(std::string(name))),
                                  std::move(signature)));
  } while (cursor.to_next_sibling());
  return {};
}

}  // namespace
}  // namespace shell

namespace {

// What the order of passes takes from Shell.
struct ShellTraits {
  static constexpr Language kLanguage = Language::Shell;
  static constexpr auto grammar = tree_sitter_bash;
  static constexpr frame::QueryCheck kQueries[] = {{shell::kCallQuery, frame::QueryUse::Calls}};
  using Syntax = shell::Syntax;
  static constexpr auto syntax = shell::syntax;
  static constexpr auto namespaces = shell::namespaces;
  static constexpr auto collect_declarations = shell::collect_declarations;
  static constexpr auto walk_file = shell::walk_file;
};

}  // namespace

Result<FileFacts> ShellExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<ShellTraits>(source, path);
}

}  // namespace vornik::extract
