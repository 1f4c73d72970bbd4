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
  static const TSLanguage* grammar() { return kGrammar(); }
  static constexpr frame::QueryCheck kQueries[] = {{lua::kCallQuery, frame::QueryUse::Calls}};
  using Syntax = lua::Syntax;
  using Input = frame::Input<Syntax>;
  static const Syntax& syntax() {
    static const Syntax tables(kGrammar());
    return tables;
  }
  static std::vector<std::string> namespaces(const Input& in) { return lua::namespaces(in.path()); }
  static Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                           std::vector<Symbol>& symbols) {
    return lua::collect_declarations(in.root, {in.syntax, in.text, in.ctx, namespaces}, symbols);
  }
  static Result<frame::WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
    return lua::walk_file(in.root, in.syntax, in.text, in.path(), module_id_text, in.source().size());
  }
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
