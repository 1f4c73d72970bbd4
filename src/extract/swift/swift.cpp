// The Swift front end: namespaces from the path, declarations of the top level and of type
// bodies, then calls with self and receiver marks, inheritance, imports, type references, reads,
// writes, scopes and local bindings, the last of them from one walk of the tree.
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/swift/passes.hpp"

namespace vornik::extract {

Result<FileFacts> SwiftExtractor::extract_facts(std::string_view source, std::string_view path) {
  auto parsed = ts::parse_file(tree_sitter_swift(), source, path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const TSNode root = parsed->root();
  const swift::Syntax& syntax = swift::swift_syntax();
  // The walk finds what the queries match; their texts are fixed, so whether they compile and
  // carry their captures is worked out once per process.
  static const Result<void> queries =
      frame::check_queries(tree_sitter_swift(), Language::Swift,
                           {{swift::kCallQuery, frame::QueryUse::Calls},
                            {swift::kSelfQuery, frame::QueryUse::SelfMarker},
                            {swift::kReceiverQuery, frame::QueryUse::ReceiverMarker}});

  const std::vector<std::string> namespaces = swift::swift_namespaces(path);
  const ExtractContext ctx{source, path, Language::Swift};
  const frame::SourceText text(source);
  std::vector<Symbol> symbols;
  if (Result<void> made = swift::collect_decls(root, syntax, ctx, text, namespaces, symbols); !made)
    return std::unexpected(std::move(made.error()));
  std::vector<Binding> definitions = definition_bindings(symbols);
  symbols.push_back(module_symbol(Language::Swift, namespaces, path, source.size()));

  if (!queries) return std::unexpected(queries.error());
  swift::WalkResult walked = swift::walk_file(root, syntax, text, source, path);
  std::vector<Reference> references = std::move(walked.calls);
  frame::append(references, std::move(walked.inheritance));
  frame::append(references, std::move(walked.imports));
  frame::append(references, std::move(walked.types));
  frame::append(references, std::move(walked.reads));
  frame::append(references, std::move(walked.writes));
  return frame::finish_facts(Language::Swift, path, std::move(symbols), std::move(references),
                             std::move(walked.scopes), walked.bindings, std::move(definitions));
}

}  // namespace vornik::extract
