// The C front end: symbols of the translation unit's top level, JNI exports, then calls,
// type references, reads, writes, scopes and local bindings from one walk of the tree.
#include <iterator>

#include "extract/c/passes.hpp"
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"

namespace vornik::extract {

Result<FileFacts> CExtractor::extract_facts(std::string_view source, std::string_view path) {
  auto parsed = ts::parse_file(tree_sitter_c(), source, path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const TSNode root = parsed->root();
  // The grammar and the query text are fixed: both are worked out once per process.
  static const c::Syntax syntax(tree_sitter_c());
  static const Result<void> call_query = c::check_call_query(tree_sitter_c(), c::kCallQuery, Language::C, false);

  const std::vector<std::string> namespaces = c::c_namespaces(path);
  const ExtractContext ctx{source, path, Language::C};
  std::vector<graph::Symbol> symbols;
  c::collect_symbols(root, syntax, ctx, namespaces, symbols);
  std::vector<graph::Binding> definitions = definition_bindings(symbols);
  std::vector<graph::FfiExport> exports = c::jni_exports(symbols);
  symbols.push_back(module_symbol(Language::C, namespaces, path, source.size()));

  if (!call_query) return std::unexpected(call_query.error());
  c::WalkResult walked = c::walk_file(root, syntax, source, path);
  attach_reference_scopes(walked.references, walked.scopes);
  walked.bindings.insert(walked.bindings.end(), std::make_move_iterator(definitions.begin()),
                         std::make_move_iterator(definitions.end()));

  FileFacts facts;
  facts.file = std::string(path);
  facts.lang = std::string(Language(Language::C).as_str());
  facts.symbols = std::move(symbols);
  facts.references = std::move(walked.references);
  facts.scopes = std::move(walked.scopes);
  facts.bindings = std::move(walked.bindings);
  facts.ffi_exports = std::move(exports);
  return facts;
}

}  // namespace vornik::extract
