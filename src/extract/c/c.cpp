// The C front end: symbols of the translation unit's top level, JNI exports, then calls,
// type references, reads, writes, scopes and local bindings from one walk of the tree.
#include "extract/c/passes.hpp"
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"

namespace vornik::extract {

using graph::Symbol;

namespace {

// What the order of passes takes from C.
struct CTraits {
  static constexpr Language kLanguage = Language::C;
  static const TSLanguage* grammar() { return tree_sitter_c(); }
  static constexpr frame::QueryCheck kQueries[] = {{c::kCallQuery, frame::QueryUse::Calls}};
  using Syntax = c::Syntax;
  using Input = frame::Input<Syntax>;
  static const Syntax& syntax() { return c::syntax(); }
  static std::vector<std::string> namespaces(const Input& in) { return c::namespaces(in.path()); }
  static Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                           std::vector<Symbol>& symbols) {
    c::collect_declarations(in, namespaces, symbols);
    return {};
  }
  static Result<frame::WalkResult> walk_file(const Input& in, std::string_view) { return c::walk_file(in); }
  static std::vector<graph::FfiExport> ffi_exports(const frame::Input<Syntax>&, std::span<const Symbol> symbols) {
    return c::jni_exports(symbols);
  }
};

}  // namespace

Result<FileFacts> CExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<CTraits>(source, path);
}

}  // namespace vornik::extract
