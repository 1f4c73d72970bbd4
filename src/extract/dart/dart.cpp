// The Dart front end: namespaces from the path, declarations of the top level and of type
// bodies, then calls with self marks, inheritance, imports, type references, reads, writes,
// scopes and local bindings, the last of them from one walk of the tree.
#include "extract/dart/extractor.hpp"
#include "extract/dart/passes.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/grammars.hpp"

namespace vornik::extract {

namespace {

// What the order of passes takes from Dart.
struct DartTraits {
  static constexpr Language kLanguage = Language::Dart;
  static constexpr auto grammar = tree_sitter_dart;
  static constexpr frame::QueryCheck kQueries[] = {{dart::kCallQuery, frame::QueryUse::Calls},
                                                   {dart::kSelfQuery, frame::QueryUse::SelfMarker}};
  using Syntax = dart::Syntax;
  static constexpr auto syntax = dart::syntax;
  static constexpr auto namespaces = dart::namespaces;
  static constexpr auto collect_declarations = dart::collect_declarations;
  static constexpr auto walk_file = dart::walk_file;
};

}  // namespace

Result<graph::FileFacts> DartExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<DartTraits>(source, path);
}

}  // namespace vornik::extract
