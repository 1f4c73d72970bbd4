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
  static const TSLanguage* grammar() { return tree_sitter_ruby(); }
  static constexpr frame::QueryCheck kQueries[] = {{ruby::kCallQuery, frame::QueryUse::Calls}, {ruby::kSelfQuery, frame::QueryUse::SelfMarker}};
  using Syntax = ruby::Syntax;
  using Input = frame::Input<Syntax>;
  static const Syntax& syntax() { return ruby::syntax(); }
  static std::vector<std::string> namespaces(const Input& in) { return ruby::namespaces(in.path()); }
  static Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                           std::vector<Symbol>& symbols) {
    return ruby::collect_declarations(in.root, in.syntax, in.ctx, in.text, namespaces, symbols);
  }
  static Result<frame::WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
    return ruby::walk_file(in, module_id_text);
  }
};

}  // namespace

Result<FileFacts> RubyExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<RubyTraits>(source, path);
}

}  // namespace vornik::extract
