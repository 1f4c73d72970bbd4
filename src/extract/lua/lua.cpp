// The Lua and Luau front end: one driver for both languages, parsing with the grammar the
// extraction driver hands over. Namespaces and top-level declarations first, then calls,
// require imports, reads, writes, scopes and bindings from one walk of the tree.
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/lua/passes.hpp"

namespace vornik::extract {
namespace {

/// Whether the call query compiles for `grammar` with its capture; the walk finds its matches.
/// The query text is fixed, so for the two grammars of the driver this is worked out once.
Result<void> check_call_query(const TSLanguage* grammar, Language lang) {
  static const Result<void> lua =
      frame::check_queries(tree_sitter_lua(), Language::Lua, {{lua::kCallQuery, frame::QueryUse::Calls}});
  static const Result<void> luau =
      frame::check_queries(tree_sitter_luau(), Language::Luau, {{lua::kCallQuery, frame::QueryUse::Calls}});
  if (grammar == tree_sitter_lua() && lang == Language::Lua) return lua;
  if (grammar == tree_sitter_luau() && lang == Language::Luau) return luau;
  return frame::check_queries(grammar, lang, {{lua::kCallQuery, frame::QueryUse::Calls}});
}

}  // namespace

Result<FileFacts> extract_lua_family(std::string_view source, std::string_view path, Language lang,
                                     const TSLanguage* grammar) {
  auto parsed = ts::parse_file(grammar, source, path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const TSNode root = parsed->root();
  std::optional<lua::Syntax> scratch;
  const lua::Syntax& syntax = lua::syntax_for(parsed->language(), scratch);
  const frame::SourceText text(source);

  const std::vector<std::string> namespaces = lua::namespaces(path);
  const ExtractContext ctx{source, path, lang};
  std::vector<Symbol> symbols;
  if (Result<void> declared = lua::collect_declarations(root, {syntax, text, ctx, namespaces}, symbols); !declared)
    return std::unexpected(std::move(declared.error()));
  std::vector<Binding> definitions = definition_bindings(symbols);
  symbols.push_back(module_symbol(lang, namespaces, path, source.size()));
  const std::string module_id_text = symbols.back().id.to_scip_string();

  if (Result<void> queries = check_call_query(parsed->language(), lang); !queries)
    return std::unexpected(std::move(queries.error()));
  lua::WalkResult walked = lua::walk_file(root, syntax, text, path, module_id_text, source.size());
  std::vector<Reference> references = std::move(walked.calls);
  references.reserve(references.size() + walked.imports.size() + walked.reads.size() + walked.writes.size());
  frame::append(references, std::move(walked.imports));
  frame::append(references, std::move(walked.reads));
  frame::append(references, std::move(walked.writes));
  return frame::finish_facts(lang, path, std::move(symbols), std::move(references), std::move(walked.scopes),
                             walked.bindings, std::move(definitions));
}

}  // namespace vornik::extract
