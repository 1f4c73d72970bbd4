// The Pascal front end: namespaces from the unit or program heading (else the path), the types of
// a unit's interface and the procedure bodies, then calls with qualifiers, inheritance, imports,
// type references, reads, writes, scopes and parameter bindings, the last of them from one walk.
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/pascal/passes.hpp"

namespace vornik::extract {

Result<FileFacts> PascalExtractor::extract_facts(std::string_view source, std::string_view path) {
  auto parsed = ts::parse_file(tree_sitter_pascal(), source, path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const TSNode root = parsed->root();
  const pascal::Syntax& syntax = pascal::pascal_syntax();
  // The walk finds what the call query matches; its text is fixed, so whether it compiles and
  // carries its capture is worked out once per process.
  static const Result<void> queries =
      frame::check_queries(tree_sitter_pascal(), Language::Pascal, {{pascal::kCallQuery, frame::QueryUse::Calls}});

  const std::vector<std::string> namespaces = pascal::pascal_namespaces(root, syntax, source, path);
  const ExtractContext ctx{source, path, Language::Pascal};
  const frame::SourceText text(source);
  std::vector<Symbol> symbols;
  if (Result<void> made = pascal::collect_decls(root, syntax, ctx, text, namespaces, symbols); !made)
    return std::unexpected(std::move(made.error()));
  std::vector<Binding> definitions = definition_bindings(symbols);
  symbols.push_back(module_symbol(Language::Pascal, namespaces, path, source.size()));
  const std::string module_id_text = symbols.back().id.to_scip_string();

  if (!queries) return std::unexpected(queries.error());
  pascal::WalkResult walked = pascal::walk_file(root, syntax, text, source.size(), path, module_id_text);
  std::vector<Reference> references = std::move(walked.calls);
  frame::append(references, std::move(walked.inheritance));
  frame::append(references, std::move(walked.imports));
  frame::append(references, std::move(walked.types));
  frame::append(references, std::move(walked.reads));
  frame::append(references, std::move(walked.writes));
  return frame::finish_facts(Language::Pascal, path, std::move(symbols), std::move(references),
                             std::move(walked.scopes), walked.bindings, std::move(definitions));
}

}  // namespace vornik::extract
