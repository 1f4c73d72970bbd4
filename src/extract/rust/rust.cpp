// The Rust front end: namespaces from the path, items with their entry points, FFI exports, then
// calls, inheritance, module declarations, imports, type references, associated calls, reads,
// field accesses, writes, SQL of the query-binding rules, scopes and local bindings, the last of
// them from one walk of the tree.
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/rust/passes.hpp"

namespace vornik::extract {

namespace {

// What the order of passes takes from Rust.
struct RustTraits {
  static constexpr Language kLanguage = Language::Rust;
  static const TSLanguage* grammar() { return tree_sitter_rust(); }
  static constexpr std::span<const frame::QueryCheck> kQueries = rust::kQueries;
  using Syntax = rust::Syntax;
  static const Syntax& syntax() { return rust::syntax(); }
  static std::vector<std::string> namespaces(const rust::Input& in) { return rust::rust_namespaces(in.path()); }
  static constexpr auto collect_declarations = rust::collect_declarations;
  static constexpr auto ffi_exports = rust::ffi_exports;
  static constexpr auto walk_file = rust::walk_file;
};

}  // namespace

Result<FileFacts> RustExtractor::extract_impl(std::string_view source, std::string_view path,
                                              const BindingRules& rules) {
  return frame::extract_facts<RustTraits>(source, path, rules);
}

}  // namespace vornik::extract
