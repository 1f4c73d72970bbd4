// The Shell front end (sh, bash and zsh files, one grammar): namespaces from the path, the
// functions defined at the top of the file, then command calls, variable reads and writes,
// function scopes and local bindings from one walk of the tree.
#include <array>

#include "extract/frontends.hpp"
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

const Syntax& shell_syntax() {
  static const Syntax syntax(tree_sitter_bash());
  return syntax;
}

namespace {

std::vector<std::string> shell_namespaces(std::string_view path) {
  static constexpr std::array<std::string_view, 3> kSuffixes = {".sh", ".bash", ".zsh"};
  static constexpr std::array<std::string_view, 3> kFolders = {"src/", "bin/", "scripts/"};
  return frame::path_namespaces(path, kSuffixes, kFolders);
}

/// The functions among the root's direct children; functions defined anywhere else are not symbols.
Result<void> collect_functions(TSNode root, const Syntax& syntax, const frame::SourceText& text,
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

Result<FileFacts> ShellExtractor::extract_facts(std::string_view source, std::string_view path) {
  auto parsed = ts::parse_file(tree_sitter_bash(), source, path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const TSNode root = parsed->root();
  const shell::Syntax& syntax = shell::shell_syntax();
  const frame::SourceText text(source);
  // The walk finds what the call query matches; its text is fixed, so whether it compiles and
  // carries its capture is worked out once per process.
  static const Result<void> queries =
      frame::check_queries(tree_sitter_bash(), Language::Shell, {{shell::kCallQuery, frame::QueryUse::Calls}});

  const std::vector<std::string> namespaces = shell::shell_namespaces(path);
  const ExtractContext ctx{source, path, Language::Shell};
  std::vector<Symbol> symbols;
  if (Result<void> declared = shell::collect_functions(root, syntax, text, ctx, namespaces, symbols); !declared)
    return std::unexpected(std::move(declared.error()));
  std::vector<Binding> definitions = definition_bindings(symbols);
  symbols.push_back(module_symbol(Language::Shell, namespaces, path, source.size()));

  if (!queries) return std::unexpected(queries.error());
  shell::WalkResult walked = shell::walk_file(root, syntax, text, path, source.size());
  std::vector<Reference> references = std::move(walked.calls);
  references.reserve(references.size() + walked.reads.size() + walked.writes.size());
  frame::append(references, std::move(walked.reads));
  frame::append(references, std::move(walked.writes));
  return frame::finish_facts(Language::Shell, path, std::move(symbols), std::move(references),
                             std::move(walked.scopes), walked.bindings, std::move(definitions));
}

}  // namespace vornik::extract
