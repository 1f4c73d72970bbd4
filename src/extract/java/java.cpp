// The Java front end: namespaces, top-level types and their members with entry points, then
// calls, inheritance, imports, JNI names, type references, reads, writes, scopes and local
// bindings, the last of them from one walk of the tree.
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/java/passes.hpp"

namespace vornik::extract {

Result<FileFacts> JavaExtractor::extract_facts(std::string_view source, std::string_view path) {
  auto parsed = ts::parse_file(tree_sitter_java(), source, path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const TSNode root = parsed->root();
  const java::Syntax& syntax = java::java_syntax();
  // The walk finds what the queries match; their texts are fixed, so whether they compile and
  // carry their captures is worked out once per process.
  static const Result<void> queries =
      frame::check_queries(tree_sitter_java(), Language::Java,
                           {{java::kCallQuery, frame::QueryUse::Calls},
                            {java::kSelfQuery, frame::QueryUse::SelfMarker},
                            {java::kReceiverQuery, frame::QueryUse::ReceiverMarker}});

  const std::vector<std::string> namespaces = java::java_namespaces(root, syntax, source, path);
  const ExtractContext ctx{source, path, Language::Java};
  std::vector<Symbol> symbols;
  if (Result<void> declared = java::collect_types(root, syntax, ctx, namespaces, symbols); !declared)
    return std::unexpected(std::move(declared.error()));
  std::vector<Binding> definitions = definition_bindings(symbols);
  symbols.push_back(module_symbol(Language::Java, namespaces, path, source.size()));
  const std::string module_id_text = symbols.back().id.to_scip_string();

  if (!queries) return std::unexpected(queries.error());
  java::WalkResult walked = java::walk_file(root, syntax, source, path, module_id_text);
  std::vector<Reference> references = std::move(walked.calls);
  frame::append(references, std::move(walked.inheritance));
  frame::append(references, std::move(walked.imports));
  java::collect_jni_natives(root, syntax, source, path, namespaces, references);
  frame::append(references, std::move(walked.types));
  frame::append(references, std::move(walked.reads));
  frame::append(references, std::move(walked.writes));
  return frame::finish_facts(Language::Java, path, std::move(symbols), std::move(references),
                             std::move(walked.scopes), walked.bindings, std::move(definitions));
}

}  // namespace vornik::extract
