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
  static const TSLanguage* grammar() { return tree_sitter_dart(); }
  static constexpr frame::QueryCheck kQueries[] = {{dart::kCallQuery, frame::QueryUse::Calls}, {dart::kSelfQuery, frame::QueryUse::SelfMarker}};
  using Syntax = dart::Syntax;
  using Input = frame::Input<Syntax>;
  static const Syntax& syntax() { return dart::syntax(); }
  static std::vector<std::string> namespaces(const Input& in) { return dart::namespaces(in.path()); }
  static Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                           std::vector<Symbol>& symbols) {
    return dart::collect_declarations(in.root, in.syntax, in.ctx, in.text, namespaces, symbols);
  }
  static Result<frame::WalkResult> walk_file(const Input& in, [[maybe_unused]] std::string_view module_id_text) {
    return dart::walk_file(in.root, in.syntax, in.text, in.path(), in.source().size(), module_id_text);
  }
};

}  // namespace

Result<graph::FileFacts> DartExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<DartTraits>(source, path);
}

}  // namespace vornik::extract
