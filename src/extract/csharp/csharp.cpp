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
  static const TSLanguage* grammar() { return tree_sitter_c_sharp(); }
  static constexpr frame::QueryCheck kQueries[] = {{csharp::kCallQuery, frame::QueryUse::Calls}, {csharp::kSelfQuery, frame::QueryUse::SelfMarker}};
  using Syntax = csharp::Syntax;
  using Input = frame::Input<Syntax>;
  static const Syntax& syntax() { return csharp::syntax(); }
  static std::vector<std::string> namespaces(const Input& in) { return csharp::namespaces(in.root, in.syntax, in.source(), in.path()); }
  static Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                           std::vector<Symbol>& symbols) {
    return csharp::collect_declarations(in.root, in.syntax, in.ctx, namespaces, symbols);
  }
  static Result<frame::WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
    return csharp::walk_file(in, module_id_text);
  }
};

}  // namespace

Result<FileFacts> CSharpExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<CSharpTraits>(source, path);
}

}  // namespace vornik::extract
