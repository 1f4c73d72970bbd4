// The C++ front end: symbols of namespaces, templates, aggregates and members, then calls with
// their receiver marks, inheritance, reads, writes, type references, scopes and bindings from
// one walk of the tree. C++ files give no FFI exports.
#include "extract/cpp/passes.hpp"
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"

namespace vornik::extract {

using graph::Symbol;

namespace {

// What the order of passes takes from C++.
struct CppTraits {
  static constexpr Language kLanguage = Language::Cpp;
  static const TSLanguage* grammar() { return tree_sitter_cpp(); }
  static constexpr frame::QueryCheck kQueries[] = {{cpp::kCallQuery, frame::QueryUse::Calls},
                                                   {cpp::kSelfQuery, frame::QueryUse::SelfMarker},
                                                   {cpp::kReceiverQuery, frame::QueryUse::ReceiverMarker}};
  static constexpr bool kTypeReferencesLast = true;
  using Syntax = cpp::Syntax;
  using Input = frame::Input<Syntax>;
  static const Syntax& syntax() { return cpp::syntax(); }
  static std::vector<std::string> namespaces(const Input& in) { return cpp::namespaces(in.path()); }
  static Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                           std::vector<Symbol>& symbols) {
    cpp::collect_declarations(in, namespaces, symbols);
    return {};
  }
  static Result<frame::WalkResult> walk_file(const Input& in, std::string_view) { return cpp::walk_file(in); }
};

}  // namespace

Result<FileFacts> CppExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<CppTraits>(source, path);
}

}  // namespace vornik::extract
