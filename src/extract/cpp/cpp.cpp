// The C++ front end: symbols of namespaces, templates, aggregates and members, then calls with
// their receiver marks, inheritance, reads, writes, type references, scopes and bindings from
// one walk of the tree. C++ files give no FFI exports.
#include <iterator>

#include "extract/cpp/passes.hpp"
#include "extract/frame/queries.hpp"
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"

namespace vornik::extract {
namespace {

// The call query, then the self and receiver queries, in the order the passes would run them.
Result<void> check_queries(const TSLanguage* grammar) {
  return frame::check_queries(grammar, Language::Cpp,
                              {{cpp::kCallQuery, frame::QueryUse::Calls},
                               {cpp::kSelfQuery, frame::QueryUse::SelfMarker},
                               {cpp::kReceiverQuery, frame::QueryUse::ReceiverMarker}});
}

}  // namespace

Result<FileFacts> CppExtractor::extract_facts(std::string_view source, std::string_view path) {
  auto parsed = ts::parse_file(tree_sitter_cpp(), source, path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const TSNode root = parsed->root();
  // The grammar and the query texts are fixed: both are worked out once per process.
  static const c::Syntax syntax(tree_sitter_cpp());
  static const Result<void> queries = check_queries(tree_sitter_cpp());

  const std::vector<std::string> namespaces = cpp::cpp_namespaces(path);
  const ExtractContext ctx{source, path, Language::Cpp};
  std::vector<graph::Symbol> symbols;
  cpp::collect_defs(root, syntax, ctx, namespaces, symbols);
  std::vector<graph::Binding> definitions = definition_bindings(symbols);
  symbols.push_back(module_symbol(Language::Cpp, namespaces, path, source.size()));

  if (!queries) return std::unexpected(queries.error());
  cpp::WalkResult walked = cpp::walk_file(root, syntax, source, path);
  attach_reference_scopes(walked.references, walked.scopes);
  walked.bindings.insert(walked.bindings.end(), std::make_move_iterator(definitions.begin()),
                         std::make_move_iterator(definitions.end()));

  FileFacts facts;
  facts.file = std::string(path);
  facts.lang = std::string(Language(Language::Cpp).as_str());
  facts.symbols = std::move(symbols);
  facts.references = std::move(walked.references);
  facts.scopes = std::move(walked.scopes);
  facts.bindings = std::move(walked.bindings);
  return facts;
}

}  // namespace vornik::extract
