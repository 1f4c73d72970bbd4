// The Kotlin front end: namespaces, declarations of the top level and of type bodies, then calls,
// inheritance, imports, type references, reads, writes, scopes and local bindings, the last of
// them from one walk of the tree.
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/kotlin/passes.hpp"

namespace vornik::extract {

Result<FileFacts> KotlinExtractor::extract_facts(std::string_view source, std::string_view path) {
  auto parsed = ts::parse_file(tree_sitter_kotlin(), source, path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const TSNode root = parsed->root();
  const kotlin::Syntax& syntax = kotlin::kotlin_syntax();
  // The walk finds what the queries match; their texts are fixed, so whether they compile and
  // carry their captures is worked out once per process.
  static const Result<void> queries =
      frame::check_queries(tree_sitter_kotlin(), Language::Kotlin,
                           {{kotlin::kCallQuery, frame::QueryUse::Calls},
                            {kotlin::kSelfQuery, frame::QueryUse::SelfMarker}});

  const std::vector<std::string> namespaces = kotlin::kotlin_namespaces(root, syntax, source, path);
  const ExtractContext ctx{source, path, Language::Kotlin};
  const frame::SourceText text(source);
  std::vector<Symbol> symbols;
  if (Result<void> made = kotlin::collect_decls(root, syntax, ctx, text, namespaces, symbols); !made)
    return std::unexpected(std::move(made.error()));
  std::vector<Binding> definitions = definition_bindings(symbols);
  symbols.push_back(module_symbol(Language::Kotlin, namespaces, path, source.size()));
  const std::string module_id_text = symbols.back().id.to_scip_string();

  if (!queries) return std::unexpected(queries.error());
  Result<kotlin::WalkResult> walk = kotlin::walk_file(root, syntax, text, source, path, module_id_text);
  if (!walk) return std::unexpected(std::move(walk.error()));
  kotlin::WalkResult& walked = *walk;
  std::vector<Reference> references = std::move(walked.calls);
  frame::append(references, std::move(walked.inheritance));
  frame::append(references, std::move(walked.imports));
  frame::append(references, std::move(walked.types));
  frame::append(references, std::move(walked.reads));
  frame::append(references, std::move(walked.writes));
  return frame::finish_facts(Language::Kotlin, path, std::move(symbols), std::move(references),
                             std::move(walked.scopes), walked.bindings, std::move(definitions));
}

}  // namespace vornik::extract
