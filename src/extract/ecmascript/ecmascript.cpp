// The TypeScript/JavaScript front end: picks the grammar by path and runs the passes in their
// fixed order. Svelte scripts come through here too.

#include "extract/ecmascript/ecmascript.hpp"

#include "extract/ecmascript/passes.hpp"
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"

namespace vornik::extract {

using graph::Symbol;

namespace ecmascript {
namespace {

constexpr frame::QueryCheck kQueries[] = {{kCallQuery, frame::QueryUse::Calls},
                                          {kSelfQuery, frame::QueryUse::SelfMarker},
                                          {kReceiverQuery, frame::QueryUse::ReceiverMarker}};

// Compiling the queries against a TypeScript grammar takes longer than parsing a typical file: they
// are checked once per grammar whichever language asks first, and an error is tagged with the
// language asking.
template <bool kTsx>
Result<void> checked_queries(Language lang) {
  static frame::QueriesCheckedOnce once;
  const Result<void> checked = once.check([] {
    return frame::check_queries(kTsx ? tree_sitter_tsx() : tree_sitter_typescript(), Language::TypeScript, kQueries);
  });
  if (checked) return {};
  return std::unexpected(VornikError::invalid_query(std::string(lang.as_str()), checked.error().detail()));
}

// What the order of passes takes from TypeScript and JavaScript: the language tag and the grammar
// vary, the passes and the query check are the same. The declarations include the CommonJS
// exports, and the walk takes the query-binding rules.
template <Language::Value kValue, bool kTsx>
struct EcmaScriptTraits {
  static constexpr Language kLanguage = kValue;
  static const TSLanguage* grammar() { return kTsx ? tree_sitter_tsx() : tree_sitter_typescript(); }
  static constexpr const auto& kQueries = ecmascript::kQueries;
  static Result<void> checked_queries() { return ecmascript::checked_queries<kTsx>(kLanguage); }
  using Syntax = ecmascript::Syntax;
  using Input = frame::Input<Syntax>;
  static const Syntax& syntax() { return ecmascript::syntax(kTsx); }
  static std::vector<std::string> namespaces(const Input& in) { return ecmascript::namespaces(in.path()); }
  static Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                           std::vector<Symbol>& symbols) {
    ecmascript::collect_declarations(in, namespaces, symbols);
    return {};
  }
  static Result<frame::WalkResult> walk_file(const Input& in, std::string_view module_id_text,
                                             const BindingRules* rules) {
    return ecmascript::walk_file(in, module_id_text, rules);
  }
};

// The frame must take the shared check, not compile the queries again for each traits.
static_assert(frame::HasSharedQueryCheck<EcmaScriptTraits<Language::Svelte, true>>);

template <Language::Value kValue>
Result<FileFacts> extract_as(std::string_view source, std::string_view path, const BindingRules* rules) {
  if (is_tsx_path(path)) return frame::extract_facts<EcmaScriptTraits<kValue, true>>(source, path, rules);
  return frame::extract_facts<EcmaScriptTraits<kValue, false>>(source, path, rules);
}

}  // namespace

std::string_view strip_module_extension(std::string_view specifier) {
  const std::size_t dot = specifier.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return specifier;
  const std::string_view extension = specifier.substr(dot + 1);
  for (std::string_view known : {"ts", "js", "tsx", "jsx", "mts", "cts", "mjs", "cjs"}) {
    if (extension == known) return specifier.substr(0, dot);
  }
  return specifier;
}

bool is_tsx_path(std::string_view path) { return path.ends_with(".tsx") || path.ends_with(".jsx"); }

}  // namespace ecmascript

Result<FileFacts> extract_ecmascript(std::string_view source, std::string_view path, Language lang,
                                     const BindingRules* rules) {
  switch (lang) {
    case Language::TypeScript:
      return ecmascript::extract_as<Language::TypeScript>(source, path, rules);
    case Language::JavaScript:
      return ecmascript::extract_as<Language::JavaScript>(source, path, rules);
    case Language::Svelte:
      return ecmascript::extract_as<Language::Svelte>(source, path, rules);
    default:
      // The driver hands over only these three.
      return std::unexpected(VornikError::parse(std::string(path)));
  }
}

}  // namespace vornik::extract
