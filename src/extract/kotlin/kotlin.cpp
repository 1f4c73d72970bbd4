// The Kotlin front end: namespaces, declarations of the top level and of type bodies, then calls,
// inheritance, imports, type references, reads, writes, scopes and local bindings, the last of
// them from one walk of the tree.
#include "extract/frontends.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/grammars.hpp"
#include "extract/kotlin/passes.hpp"

namespace vornik::extract {

namespace {

// What the order of passes takes from Kotlin.
struct KotlinTraits {
  static constexpr Language kLanguage = Language::Kotlin;
  static constexpr auto grammar = tree_sitter_kotlin;
  static constexpr frame::QueryCheck kQueries[] = {{kotlin::kCallQuery, frame::QueryUse::Calls},
                                                   {kotlin::kSelfQuery, frame::QueryUse::SelfMarker}};
  using Syntax = kotlin::Syntax;
  static constexpr auto syntax = kotlin::syntax;
  static constexpr auto namespaces = kotlin::namespaces;
  static constexpr auto collect_declarations = kotlin::collect_declarations;
  static constexpr auto walk_file = kotlin::walk_file;
};

}  // namespace

Result<FileFacts> KotlinExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<KotlinTraits>(source, path);
}

}  // namespace vornik::extract
