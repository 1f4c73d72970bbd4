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
  static const TSLanguage* grammar() { return tree_sitter_kotlin(); }
  static constexpr frame::QueryCheck kQueries[] = {{kotlin::kCallQuery, frame::QueryUse::Calls}, {kotlin::kSelfQuery, frame::QueryUse::SelfMarker}};
  using Syntax = kotlin::Syntax;
  using Input = frame::Input<Syntax>;
  static const Syntax& syntax() { return kotlin::syntax(); }
  static std::vector<std::string> namespaces(const Input& in) { return kotlin::namespaces(in.root, in.syntax, in.source(), in.path()); }
  static Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                           std::vector<Symbol>& symbols) {
    return kotlin::collect_declarations(in.root, in.syntax, in.ctx, in.text, namespaces, symbols);
  }
  static Result<frame::WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
    return kotlin::walk_file(in, module_id_text);
  }
};

}  // namespace

Result<FileFacts> KotlinExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<KotlinTraits>(source, path);
}

}  // namespace vornik::extract
