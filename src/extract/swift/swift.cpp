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
  static constexpr auto grammar = tree_sitter_swift;
  static constexpr frame::QueryCheck kQueries[] = {{swift::kCallQuery, frame::QueryUse::Calls},
                                                   {swift::kSelfQuery, frame::QueryUse::SelfMarker},
                                                   {swift::kReceiverQuery, frame::QueryUse::ReceiverMarker}};
  using Syntax = swift::Syntax;
  static constexpr auto syntax = swift::syntax;
  static constexpr auto namespaces = swift::namespaces;
  static constexpr auto collect_declarations = swift::collect_declarations;
  static constexpr auto walk_file = swift::walk_file;
};

}  // namespace

Result<FileFacts> SwiftExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<SwiftTraits>(source, path);
}

}  // namespace vornik::extract
