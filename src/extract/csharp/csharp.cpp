// The C# front end: namespaces, the declaration walk with `Main` entry points, then calls,
// inheritance, imports, type references, reads, writes, scopes and local bindings, the last of
// them from one walk of the tree.
#include "extract/csharp/passes.hpp"
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"

namespace vornik::extract {

Result<FileFacts> CSharpExtractor::extract_facts(std::string_view source, std::string_view path) {
  auto parsed = ts::parse_file(tree_sitter_c_sharp(), source, path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const TSNode root = parsed->root();
  const csharp::Syntax& syntax = csharp::csharp_syntax();
  // The walk finds what the queries match; their texts are fixed, so whether they compile and
  // carry their captures is worked out once per process.
  static const Result<void> queries =
      frame::check_queries(tree_sitter_c_sharp(), Language::CSharp,
                           {{csharp::kCallQuery, frame::QueryUse::Calls},
                            {csharp::kSelfQuery, frame::QueryUse::SelfMarker}});

  const std::vector<std::string> namespaces = csharp::csharp_namespaces(root, syntax, source, path);
  const ExtractContext ctx{source, path, Language::CSharp};
  std::vector<Symbol> symbols;
  if (Result<void> declared = csharp::collect_types(root, syntax, ctx, namespaces, symbols); !declared)
    return std::unexpected(std::move(declared.error()));
  std::vector<Binding> definitions = definition_bindings(symbols);
  symbols.push_back(module_symbol(Language::CSharp, namespaces, path, source.size()));
  const std::string module_id_text = symbols.back().id.to_scip_string();

  if (!queries) return std::unexpected(queries.error());
  Result<csharp::WalkResult> walk = csharp::walk_file(root, syntax, source, path, module_id_text);
  if (!walk) return std::unexpected(std::move(walk.error()));
  csharp::WalkResult& walked = *walk;
  std::vector<Reference> references = std::move(walked.calls);
  frame::append(references, std::move(walked.inheritance));
  frame::append(references, std::move(walked.imports));
  frame::append(references, std::move(walked.types));
  frame::append(references, std::move(walked.reads));
  frame::append(references, std::move(walked.writes));
  return frame::finish_facts(Language::CSharp, path, std::move(symbols), std::move(references),
                             std::move(walked.scopes), walked.bindings, std::move(definitions));
}

}  // namespace vornik::extract
