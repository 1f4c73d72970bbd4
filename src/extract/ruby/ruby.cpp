// The Ruby front end: namespaces from the path, classes, modules, methods and constants, then
// calls, inheritance, reads, writes, scopes and local bindings, the last of them from one walk of
// the tree. Ruby has no imports (`require` is a call) and no type references.
#include "extract/frontends.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/grammars.hpp"
#include "extract/ruby/passes.hpp"

namespace vornik::extract {

namespace {

// What the order of passes takes from Ruby.
struct RubyTraits {
  static constexpr Language kLanguage = Language::Ruby;
  static constexpr auto grammar = tree_sitter_ruby;
  static constexpr frame::QueryCheck kQueries[] = {{ruby::kCallQuery, frame::QueryUse::Calls},
                                                   {ruby::kSelfQuery, frame::QueryUse::SelfMarker}};
  using Syntax = ruby::Syntax;
  static constexpr auto syntax = ruby::syntax;
  static constexpr auto namespaces = ruby::namespaces;
  static constexpr auto collect_declarations = ruby::collect_declarations;
  static constexpr auto walk_file = ruby::walk_file;
};

}  // namespace

Result<FileFacts> RubyExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<RubyTraits>(source, path);
}

}  // namespace vornik::extract
