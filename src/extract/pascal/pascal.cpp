// The Pascal front end: namespaces from the unit or program heading (else the path), the types of
// a unit's interface and the procedure bodies, then calls with qualifiers, inheritance, imports,
// type references, reads, writes, scopes and parameter bindings, the last of them from one walk.
#include "extract/frontends.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/grammars.hpp"
#include "extract/pascal/passes.hpp"

namespace vornik::extract {

namespace {

// What the order of passes takes from Pascal.
struct PascalTraits {
  static constexpr Language kLanguage = Language::Pascal;
  static constexpr auto grammar = tree_sitter_pascal;
  static constexpr frame::QueryCheck kQueries[] = {{pascal::kCallQuery, frame::QueryUse::Calls}};
  using Syntax = pascal::Syntax;
  static constexpr auto syntax = pascal::syntax;
  static constexpr auto namespaces = pascal::namespaces;
  static constexpr auto collect_declarations = pascal::collect_declarations;
  static constexpr auto walk_file = pascal::walk_file;
};

}  // namespace

Result<FileFacts> PascalExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<PascalTraits>(source, path);
}

}  // namespace vornik::extract
