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

  if (!queries) return std::unexpected(queries.error());
  std::vector<Scope> scopes{Scope{std::nullopt, graph::ByteSpan{0, source.size()}, graph::ScopeKind::Module}};
  return frame::finish_facts(Language::Dart, path, std::move(symbols), {}, std::move(scopes), {},
                             std::move(definitions));
}

}  // namespace vornik::extract
