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
  static const TSLanguage* grammar() { return tree_sitter_scala(); }
  static constexpr frame::QueryCheck kQueries[] = {{scala::kCallQuery, frame::QueryUse::Calls}, {scala::kSelfQuery, frame::QueryUse::SelfMarkerWithText}};
  using Syntax = scala::Syntax;
  using Input = frame::Input<Syntax>;
  static const Syntax& syntax() { return scala::syntax(); }
  static std::vector<std::string> namespaces(const Input& in) { return scala::namespaces(in.root, in.syntax, in.source(), in.path()); }
  static Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                           std::vector<Symbol>& symbols) {
    return scala::collect_declarations(in.root, in.syntax, in.ctx, in.text, namespaces, symbols);
  }
  static Result<frame::WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
    return scala::walk_file(in, module_id_text);
  }
};

}  // namespace

Result<FileFacts> ScalaExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<ScalaTraits>(source, path);
}

}  // namespace vornik::extract
