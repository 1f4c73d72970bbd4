// The Java front end: namespaces, top-level types and their members with entry points, then
// calls, inheritance, imports, JNI names, type references, reads, writes, scopes and local
// bindings, the last of them from one walk of the tree.
#include "extract/frontends.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/grammars.hpp"
#include "extract/java/passes.hpp"

namespace vornik::extract {

namespace {

// What the order of passes takes from Java.
struct JavaTraits {
  static constexpr Language kLanguage = Language::Java;
  static constexpr auto grammar = tree_sitter_java;
  static constexpr frame::QueryCheck kQueries[] = {{java::kCallQuery, frame::QueryUse::Calls},
                                                   {java::kSelfQuery, frame::QueryUse::SelfMarker},
                                                   {java::kReceiverQuery, frame::QueryUse::ReceiverMarker}};
  using Syntax = java::Syntax;
  static constexpr auto syntax = java::syntax;
  static constexpr auto namespaces = java::namespaces;
  static constexpr auto collect_declarations = java::collect_declarations;
  static constexpr auto walk_file = java::walk_file;
  static constexpr auto own_references = java::collect_jni_natives;
};

}  // namespace

Result<FileFacts> JavaExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<JavaTraits>(source, path);
}

}  // namespace vornik::extract
