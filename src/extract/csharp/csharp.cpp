// The C# front end: namespaces, the declaration walk with `Main` entry points, then calls,
// inheritance, imports, type references, reads, writes, scopes and local bindings, the last of
// them from one walk of the tree.
#include "extract/csharp/passes.hpp"
#include "extract/frontends.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/grammars.hpp"

namespace vornik::extract {

namespace {

// What the order of passes takes from CSharp.
struct CSharpTraits {
  static constexpr Language kLanguage = Language::CSharp;
  static constexpr auto grammar = tree_sitter_c_sharp;
  static constexpr frame::QueryCheck kQueries[] = {{csharp::kCallQuery, frame::QueryUse::Calls},
                                                   {csharp::kSelfQuery, frame::QueryUse::SelfMarker}};
  using Syntax = csharp::Syntax;
  static constexpr auto syntax = csharp::syntax;
  static constexpr auto namespaces = csharp::namespaces;
  static constexpr auto collect_declarations = csharp::collect_declarations;
  static constexpr auto walk_file = csharp::walk_file;
};

}  // namespace

Result<FileFacts> CSharpExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<CSharpTraits>(source, path);
}

}  // namespace vornik::extract
