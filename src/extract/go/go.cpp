// The Go front end: namespaces, top-level symbols, then calls, imports, type references, reads,
// writes, scopes and local bindings, the last of them from one walk of the tree.
#include "extract/frontends.hpp"
#include "extract/go/passes.hpp"
#include "extract/grammars.hpp"

namespace vornik::extract {

namespace {

// What the order of passes takes from Go.
struct GoTraits {
  static constexpr Language kLanguage = Language::Go;
  static const TSLanguage* grammar() { return tree_sitter_go(); }
  static constexpr std::span<const frame::QueryCheck> kQueries = go::kQueries;
  using Syntax = go::Syntax;
  static const Syntax& syntax() { return go::syntax(); }
  static constexpr auto namespaces = go::namespaces;
  static constexpr auto collect_declarations = go::collect_declarations;
  static constexpr auto walk_file = go::walk_file;
};

}  // namespace

Result<FileFacts> GoExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<GoTraits>(source, path);
}

}  // namespace vornik::extract
