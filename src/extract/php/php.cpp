// The PHP front end: namespaces, functions and types with their members, then calls with their
// receivers, inheritance, imports, type references, reads, writes, scopes and local bindings,
// the last of them from one walk of the tree.
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/php/passes.hpp"

namespace vornik::extract {

Result<FileFacts> PhpExtractor::extract_facts(std::string_view source, std::string_view path) {
  auto parsed = ts::parse_file(tree_sitter_php(), source, path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const TSNode root = parsed->root();
  const php::Syntax& syntax = php::php_syntax();
  // The walk finds what the queries match; their texts are fixed, so whether they compile and
  // carry their captures is worked out once per process.
  static const Result<void> queries =
      frame::check_queries(tree_sitter_php(), Language::Php,
                           {{php::kCallQuery, frame::QueryUse::Calls},
                            {php::kReceiverQuery, frame::QueryUse::ReceiverMarker},
                            {php::kSelfQuery, frame::QueryUse::SelfMarkerWithText}});

  const frame::SourceText text(source);
  const std::vector<std::string> namespaces = php::php_namespaces(root, syntax, text, path);
  const ExtractContext ctx{source, path, Language::Php};
  std::vector<Symbol> symbols;
  if (Result<void> made = php::collect_defs(root, syntax, ctx, text, namespaces, symbols); !made)
    return std::unexpected(std::move(made.error()));
  std::vector<Binding> definitions = definition_bindings(symbols);
  symbols.push_back(module_symbol(Language::Php, namespaces, path, source.size()));

  if (!queries) return std::unexpected(queries.error());
  php::WalkResult walked = php::walk_file(root, syntax, text, source, path);
  std::vector<Reference> references = std::move(walked.calls);
  frame::append(references, std::move(walked.inheritance));
  frame::append(references, std::move(walked.imports));
  frame::append(references, std::move(walked.types));
  frame::append(references, std::move(walked.reads));
  frame::append(references, std::move(walked.writes));
  return frame::finish_facts(Language::Php, path, std::move(symbols), std::move(references),
                             std::move(walked.scopes), walked.bindings, std::move(definitions));
}

}  // namespace vornik::extract
