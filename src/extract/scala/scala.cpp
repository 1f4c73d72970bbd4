// The Scala front end: namespaces, definitions of the top level and of type and enum bodies,
// then calls, inheritance, imports, type references, reads, writes, scopes and local bindings,
// the last of them from one walk of the tree.
#include "extract/frontends.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/grammars.hpp"
#include "extract/scala/passes.hpp"

namespace vornik::extract {

namespace {

// What the order of passes takes from Scala.
struct ScalaTraits {
  static constexpr Language kLanguage = Language::Scala;
  static constexpr auto grammar = tree_sitter_scala;
  static constexpr frame::QueryCheck kQueries[] = {{scala::kCallQuery, frame::QueryUse::Calls},
                                                   {scala::kSelfQuery, frame::QueryUse::SelfMarkerWithText}};
  using Syntax = scala::Syntax;
  static constexpr auto syntax = scala::syntax;
  static constexpr auto namespaces = scala::namespaces;
  static constexpr auto collect_declarations = scala::collect_declarations;
  static constexpr auto walk_file = scala::walk_file;
};

}  // namespace

Result<FileFacts> ScalaExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<ScalaTraits>(source, path);
}

}  // namespace vornik::extract
