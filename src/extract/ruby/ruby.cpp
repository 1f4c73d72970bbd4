// The Ruby front end: namespaces from the path, classes, modules, methods and constants, then
// calls, inheritance, reads, writes, scopes and local bindings, the last of them from one walk of
// the tree. Ruby has no imports (`require` is a call) and no type references.
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/ruby/passes.hpp"

namespace vornik::extract {

Result<FileFacts> RubyExtractor::extract_facts(std::string_view source, std::string_view path) {
  auto parsed = ts::parse_file(tree_sitter_ruby(), source, path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const TSNode root = parsed->root();
  const ruby::Syntax& syntax = ruby::ruby_syntax();
  // The walk finds what the queries match; their texts are fixed, so whether they compile and
  // carry their captures is worked out once per process.
  static const Result<void> queries = frame::check_queries(
      tree_sitter_ruby(), Language::Ruby,
      {{ruby::kCallQuery, frame::QueryUse::Calls}, {ruby::kSelfQuery, frame::QueryUse::SelfMarker}});

  const std::vector<std::string> namespaces = ruby::ruby_namespaces(path);
  const ExtractContext ctx{source, path, Language::Ruby};
  const frame::SourceText text(source);
  std::vector<Symbol> symbols;
  if (Result<void> made = ruby::collect_symbols(root, syntax, ctx, text, namespaces, symbols); !made)
    return std::unexpected(std::move(made.error()));
  std::vector<Binding> definitions = definition_bindings(symbols);
  symbols.push_back(module_symbol(Language::Ruby, namespaces, path, source.size()));

  if (!queries) return std::unexpected(queries.error());
  Result<ruby::WalkResult> walk = ruby::walk_file(root, syntax, text, source, path);
  if (!walk) return std::unexpected(std::move(walk.error()));
  ruby::WalkResult& walked = *walk;
  std::vector<Reference> references = std::move(walked.calls);
  frame::append(references, std::move(walked.inheritance));
  frame::append(references, std::move(walked.reads));
  frame::append(references, std::move(walked.writes));
  return frame::finish_facts(Language::Ruby, path, std::move(symbols), std::move(references),
                             std::move(walked.scopes), walked.bindings, std::move(definitions));
}

}  // namespace vornik::extract
