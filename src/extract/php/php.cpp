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
  static constexpr auto grammar = tree_sitter_php;
  static constexpr frame::QueryCheck kQueries[] = {{php::kCallQuery, frame::QueryUse::Calls},
                                                   {php::kReceiverQuery, frame::QueryUse::ReceiverMarker},
                                                   {php::kSelfQuery, frame::QueryUse::SelfMarkerWithText}};
  using Syntax = php::Syntax;
  static constexpr auto syntax = php::syntax;
  static constexpr auto namespaces = php::namespaces;
  static constexpr auto collect_declarations = php::collect_declarations;
  static constexpr auto walk_file = php::walk_file;
};

}  // namespace

Result<FileFacts> PhpExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<PhpTraits>(source, path);
}

}  // namespace vornik::extract
