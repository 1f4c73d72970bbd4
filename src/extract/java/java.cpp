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
  static const TSLanguage* grammar() { return tree_sitter_java(); }
  static constexpr frame::QueryCheck kQueries[] = {{java::kCallQuery, frame::QueryUse::Calls}, {java::kSelfQuery, frame::QueryUse::SelfMarker}, {java::kReceiverQuery, frame::QueryUse::ReceiverMarker}};
  using Syntax = java::Syntax;
  using Input = frame::Input<Syntax>;
  static const Syntax& syntax() { return java::syntax(); }
  static std::vector<std::string> namespaces(const Input& in) { return java::namespaces(in.root, in.syntax, in.source(), in.path()); }
  static Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                           std::vector<Symbol>& symbols) {
    return java::collect_declarations(in.root, in.syntax, in.ctx, namespaces, symbols);
  }
  static Result<frame::WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
    return java::walk_file(in, module_id_text);
  }
  static void own_references(const Input& in, std::span<const std::string> namespaces,
                             std::vector<Reference>& references) {
    java::collect_jni_natives(in.root, in.syntax, in.source(), in.path(), namespaces, references);
  }
};

}  // namespace

Result<FileFacts> JavaExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<JavaTraits>(source, path);
}

}  // namespace vornik::extract
