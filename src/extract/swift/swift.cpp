// The Swift front end: namespaces from the path, declarations of the top level and of type
// bodies, then calls with self and receiver marks, inheritance, imports, type references, reads,
// writes, scopes and local bindings, the last of them from one walk of the tree.
#include "extract/frontends.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/grammars.hpp"
#include "extract/swift/passes.hpp"

namespace vornik::extract {

namespace {

// What the order of passes takes from Swift.
struct SwiftTraits {
  static constexpr Language kLanguage = Language::Swift;
  static const TSLanguage* grammar() { return tree_sitter_swift(); }
  static constexpr frame::QueryCheck kQueries[] = {{swift::kCallQuery, frame::QueryUse::Calls}, {swift::kSelfQuery, frame::QueryUse::SelfMarker}, {swift::kReceiverQuery, frame::QueryUse::ReceiverMarker}};
  using Syntax = swift::Syntax;
  using Input = frame::Input<Syntax>;
  static const Syntax& syntax() { return swift::syntax(); }
  static std::vector<std::string> namespaces(const Input& in) { return swift::namespaces(in.path()); }
  static Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                           std::vector<Symbol>& symbols) {
    return swift::collect_declarations(in.root, in.syntax, in.ctx, in.text, namespaces, symbols);
  }
  static Result<frame::WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
    return swift::walk_file(in, module_id_text);
  }
};

}  // namespace

Result<FileFacts> SwiftExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<SwiftTraits>(source, path);
}

}  // namespace vornik::extract
