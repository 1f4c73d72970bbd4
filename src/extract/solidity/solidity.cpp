// The Solidity front end: namespaces from the path, declarations of the source file and of
// contract, library and interface bodies, then calls, inheritance, imports, type references,
// reads, writes, scopes and bindings, the last of them from one walk of the tree.
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/solidity/passes.hpp"

namespace vornik::extract {

Result<FileFacts> SolidityExtractor::extract_facts(std::string_view source, std::string_view path) {
  auto parsed = ts::parse_file(tree_sitter_solidity(), source, path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const TSNode root = parsed->root();
  const solidity::Syntax& syntax = solidity::solidity_syntax();
  // The walk finds what the call query matches; its text is fixed, so whether it compiles and
  // carries its capture is worked out once per process.
  static const Result<void> queries = frame::check_queries(tree_sitter_solidity(), Language::Solidity,
                                                           {{solidity::kCallQuery, frame::QueryUse::Calls}});

  const std::vector<std::string> namespaces = solidity::solidity_namespaces(path);
  const ExtractContext ctx{source, path, Language::Solidity};
  const frame::SourceText text(source);
  std::vector<Symbol> symbols;
  if (Result<void> made = solidity::collect_decls(root, syntax, ctx, text, namespaces, symbols); !made)
    return std::unexpected(std::move(made.error()));
  std::vector<Binding> definitions = definition_bindings(symbols);
  symbols.push_back(module_symbol(Language::Solidity, namespaces, path, source.size()));

  if (!queries) return std::unexpected(queries.error());
  solidity::WalkResult walked = solidity::walk_file(root, syntax, text, source.size(), path);
  std::vector<Reference> references = std::move(walked.calls);
  frame::append(references, std::move(walked.inheritance));
  frame::append(references, std::move(walked.imports));
  frame::append(references, std::move(walked.types));
  frame::append(references, std::move(walked.reads));
  frame::append(references, std::move(walked.writes));
  return frame::finish_facts(Language::Solidity, path, std::move(symbols), std::move(references),
                             std::move(walked.scopes), walked.bindings, std::move(definitions));
}

}  // namespace vornik::extract
