// The Lua and Luau front end: one driver for both languages, parsing with the grammar the
// extraction driver hands over. Namespaces and top-level declarations first, then calls,
// require imports, reads, writes, scopes and bindings from one walk of the tree.
#include "extract/frontends.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/grammars.hpp"
#include "extract/lua/passes.hpp"

namespace vornik::extract {
namespace {

// What the order of passes takes from Lua and Luau: the language tag and the grammar vary, the
// passes are the same.
template <Language::Value kValue, const TSLanguage* (*kGrammar)()>
struct LuaTraits {
  static constexpr Language kLanguage = kValue;
  static constexpr auto grammar = kGrammar;
  static constexpr frame::QueryCheck kQueries[] = {{lua::kCallQuery, frame::QueryUse::Calls}};
  using Syntax = lua::Syntax;
  static const Syntax& syntax() {
    static const Syntax tables(kGrammar());
    return tables;
  }
  static constexpr auto namespaces = lua::namespaces;
  static constexpr auto collect_declarations = lua::collect_declarations;
  static constexpr auto walk_file = lua::walk_file;
};

template <Language::Value kValue>
Result<FileFacts> extract_with(std::string_view source, std::string_view path, const TSLanguage* grammar) {
  if (grammar == tree_sitter_lua()) return frame::extract_facts<LuaTraits<kValue, tree_sitter_lua>>(source, path);
  if (grammar == tree_sitter_luau()) return frame::extract_facts<LuaTraits<kValue, tree_sitter_luau>>(source, path);
  // The driver only ever hands over one of the two grammars.
  return std::unexpected(VornikError::parse(std::string(path)));
}

}  // namespace

Result<FileFacts> extract_lua_family(std::string_view source, std::string_view path, Language lang,
                                     const TSLanguage* grammar) {
  if (lang == Language::Luau) return extract_with<Language::Luau>(source, path, grammar);
  if (lang == Language::Lua) return extract_with<Language::Lua>(source, path, grammar);
  return std::unexpected(VornikError::parse(std::string(path)));
}

}  // namespace vornik::extract
