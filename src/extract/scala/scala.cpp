// The Scala front end: namespaces, definitions of the top level and of type and enum bodies,
// then calls, inheritance, imports, type references, reads, writes, scopes and local bindings,
// the last of them from one walk of the tree.
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/scala/passes.hpp"

namespace vornik::extract {

Result<FileFacts> ScalaExtractor::extract_facts(std::string_view source, std::string_view path) {
  auto parsed = ts::parse_file(tree_sitter_scala(), source, path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const TSNode root = parsed->root();
  const scala::Syntax& syntax = scala::scala_syntax();
  // The walk finds what the queries match; their texts are fixed, so whether they compile and
  // carry their captures is worked out once per process.
  static const Result<void> queries =
      frame::check_queries(tree_sitter_scala(), Language::Scala,
                           {{scala::kCallQuery, frame::QueryUse::Calls},
                            {scala::kSelfQuery, frame::QueryUse::SelfMarkerWithText}});

  const std::vector<std::string> namespaces = scala::scala_namespaces(root, syntax, source, path);
  const ExtractContext ctx{source, path, Language::Scala};
  const frame::SourceText text(source);
  std::vector<Symbol> symbols;
  if (Result<void> made = scala::collect_defs(root, syntax, ctx, text, namespaces, symbols); !made)
    return std::unexpected(std::move(made.error()));
  std::vector<Binding> definitions = definition_bindings(symbols);
  symbols.push_back(module_symbol(Language::Scala, namespaces, path, source.size()));
  const std::string module_id_text = symbols.back().id.to_scip_string();

  if (!queries) return std::unexpected(queries.error());
  Result<scala::WalkResult> walk = scala::walk_file(root, syntax, text, source, path, module_id_text);
  if (!walk) return std::unexpected(std::move(walk.error()));
  scala::WalkResult& walked = *walk;
  std::vector<Reference> references = std::move(walked.calls);
  frame::append(references, std::move(walked.inheritance));
  frame::append(references, std::move(walked.imports));
  frame::append(references, std::move(walked.types));
  frame::append(references, std::move(walked.reads));
  frame::append(references, std::move(walked.writes));
  return frame::finish_facts(Language::Scala, path, std::move(symbols), std::move(references),
                             std::move(walked.scopes), walked.bindings, std::move(definitions));
}

}  // namespace vornik::extract
