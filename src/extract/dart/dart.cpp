// The Dart front end: namespaces from the path, declarations of the top level and of type
// bodies, then calls with self marks, inheritance, imports, type references, reads, writes,
// scopes and local bindings, the last of them from one walk of the tree.
#include "extract/dart/extractor.hpp"
#include "extract/dart/passes.hpp"
#include "extract/grammars.hpp"

namespace vornik::extract {

Result<graph::FileFacts> DartExtractor::extract_facts(std::string_view source, std::string_view path) {
  auto parsed = ts::parse_file(tree_sitter_dart(), source, path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const TSNode root = parsed->root();
  const dart::Syntax& syntax = dart::dart_syntax();
  // The walk finds what the queries match; their texts are fixed, so whether they compile and
  // carry their captures is worked out once per process.
  static const Result<void> queries =
      frame::check_queries(tree_sitter_dart(), Language::Dart,
                           {{dart::kCallQuery, frame::QueryUse::Calls}, {dart::kSelfQuery, frame::QueryUse::SelfMarker}});

  const std::vector<std::string> namespaces = dart::dart_namespaces(path);
  const ExtractContext ctx{source, path, Language::Dart};
  const frame::SourceText text(source);
  std::vector<Symbol> symbols;
  if (Result<void> made = dart::collect_declarations(root, syntax, ctx, text, namespaces, symbols); !made)
    return std::unexpected(std::move(made.error()));
  std::vector<Binding> definitions = definition_bindings(symbols);
  symbols.push_back(module_symbol(Language::Dart, namespaces, path, source.size()));
  const std::string module_id_text = symbols.back().id.to_scip_string();

  if (!queries) return std::unexpected(queries.error());
  Result<dart::WalkResult> walk = dart::walk_file(root, syntax, text, path, source.size(), module_id_text);
  if (!walk) return std::unexpected(std::move(walk.error()));
  dart::WalkResult& walked = *walk;
  std::vector<Reference> references = std::move(walked.calls);
  frame::append(references, std::move(walked.inheritance));
  frame::append(references, std::move(walked.imports));
  frame::append(references, std::move(walked.types));
  frame::append(references, std::move(walked.reads));
  frame::append(references, std::move(walked.writes));
  return frame::finish_facts(Language::Dart, path, std::move(symbols), std::move(references),
                             std::move(walked.scopes), walked.bindings, std::move(definitions));
}

}  // namespace vornik::extract
