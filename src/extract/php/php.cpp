// The PHP front end: namespaces, functions and types with their members, then calls with their
// receivers, inheritance, imports, type references, reads, writes, scopes and local bindings,
// the last of them from one walk of the tree.
#include "extract/frontends.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/grammars.hpp"
#include "extract/php/passes.hpp"

namespace vornik::extract {

namespace {

// What the order of passes takes from Php.
struct PhpTraits {
  static constexpr Language kLanguage = Language::Php;
  static const TSLanguage* grammar() { return tree_sitter_php(); }
  static constexpr frame::QueryCheck kQueries[] = {{php::kCallQuery, frame::QueryUse::Calls}, {php::kReceiverQuery, frame::QueryUse::ReceiverMarker}, {php::kSelfQuery, frame::QueryUse::SelfMarkerWithText}};
  using Syntax = php::Syntax;
  using Input = frame::Input<Syntax>;
  static const Syntax& syntax() { return php::syntax(); }
  static std::vector<std::string> namespaces(const Input& in) { return php::namespaces(in.root, in.syntax, in.text, in.path()); }
  static Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                           std::vector<Symbol>& symbols) {
    return php::collect_declarations(in.root, in.syntax, in.ctx, in.text, namespaces, symbols);
  }
  static Result<frame::WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
    return php::walk_file(in, module_id_text);
  }
};

}  // namespace

Result<FileFacts> PhpExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<PhpTraits>(source, path);
}

}  // namespace vornik::extract
