// A fixed choice over the languages: no registry, no state.
#include "extract/dispatch.hpp"

#include "extract/dart/extractor.hpp"
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/ts.hpp"
#include "graph/id_set.hpp"
#include "graph/validate.hpp"

namespace vornik::extract {
namespace {

// The error for a Language value that no case of the switch below handles; it carries the path so
// the caller can tell which file went unserved.
Result<graph::FileFacts> not_served(std::string_view path) {
  return std::unexpected(VornikError::unsupported_language(std::string(path)));
}

// Only the front ends chosen here receive `rules`: TypeScript and JavaScript get it by address,
// Python and Rust by reference, and the rest are not given it.
Result<graph::FileFacts> run_front_end(Language lang, std::string_view source, std::string_view path,
                                       const BindingRules& rules) {
  switch (lang) {
    case Language::TypeScript:
    case Language::JavaScript:
      return extract_ecmascript(source, path, lang, &rules);
    case Language::Svelte:
      return SvelteExtractor::extract_facts(source, path);
    case Language::Python:
      return extract_python(source, path, rules);
    case Language::Sql:
      return SqlExtractor::extract_facts(source, path);
    case Language::C:
      return CExtractor::extract_facts(source, path);
    case Language::Java:
      return JavaExtractor::extract_facts(source, path);
    case Language::CSharp:
      return CSharpExtractor::extract_facts(source, path);
    case Language::Cpp:
      return CppExtractor::extract_facts(source, path);
    case Language::Rust:
      return RustExtractor::extract_impl(source, path, rules);
    case Language::Go:
      return GoExtractor::extract_facts(source, path);
    case Language::Kotlin:
      return KotlinExtractor::extract_facts(source, path);
    case Language::Scala:
      return ScalaExtractor::extract_facts(source, path);
    case Language::Lua:
      // Lua and Luau share one front end; only the grammar handed to it differs.
      return extract_lua_family(source, path, lang, tree_sitter_lua());
    case Language::Luau:
      return extract_lua_family(source, path, lang, tree_sitter_luau());
    case Language::Ruby:
      return RubyExtractor::extract_facts(source, path);
    case Language::Php:
      return PhpExtractor::extract_facts(source, path);
    case Language::Swift:
      return SwiftExtractor::extract_facts(source, path);
    case Language::Solidity:
      return SolidityExtractor::extract_facts(source, path);
    case Language::Pascal:
      return PascalExtractor::extract_facts(source, path);
    case Language::Shell:
      return ShellExtractor::extract_facts(source, path);
    case Language::Hcl:
      return HclExtractor::extract_facts(source, path);
    case Language::Dart:
      return DartExtractor::extract_facts(source, path);
  }
  // Reached only when `lang` holds a value that no case above names, since every case returns.
  return not_served(path);
}

}  // namespace

Result<graph::FileFacts> extract_file_with_bindings(Language lang, std::string_view source, std::string_view path,
                                                    const BindingRules& rules) {
  // Constructed before the front end runs and alive until the function returns, so the
  // memory_ran_out check below runs while it still exists.
  const ts::MemoryWatch memory;
  Result<graph::FileFacts> facts = run_front_end(lang, source, path, rules);
  // Memory the process could not get after the parse ends the extraction as it ends a parse: the
  // runtime's allocation was served from its reserve, and what the front end made since may lack
  // what a query or a walk gave up.
  if (ts::memory_ran_out()) return std::unexpected(VornikError::parse(std::string(path)));
  // A front-end error is passed on unchanged, with no normalization or validation.
  if (!facts) return facts;
  // Only successful facts reach normalization, which also validates them against the source's
  // length.
  return normalize_and_validate(std::move(*facts), lang, source, path);
}

Result<graph::FileFacts> normalize_and_validate(graph::FileFacts facts, Language lang, std::string_view source,
                                                std::string_view path) {
  std::vector<graph::Symbol>& symbols = facts.symbols;
  // Decide first, move after: the set points into the list.
  std::vector<bool> keep(symbols.size());
  {
    // IdSet is sized to the symbol count, and insert reports whether the id was new. So keep is
    // true only for the first symbol with each id: ids A, B, A give true, true, false.
    graph::IdSet seen(symbols.size());
    for (std::size_t i = 0; i < symbols.size(); ++i) keep[i] = seen.insert(&symbols[i].id);
  }
  // This is a stable in-place compaction: kept symbols slide down in their original order, and no
  // kept symbol is copied.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (!keep[i]) continue;
    // Skipping kept == i avoids moving a symbol onto itself.
    if (kept != i) symbols[kept] = std::move(symbols[i]);
    ++kept;
  }
  // Everything from kept onward is moved-from or dropped, so the tail is erased. With A, B, A,
  // kept ends at 2 and the list holds A, B.
  symbols.erase(symbols.begin() + static_cast<std::ptrdiff_t>(kept), symbols.end());

  // Validation sees the path, the language and only the source's length, not its text.
  const graph::ValidationContext context{path, source.size(), lang};
  // A failed validation returns its error in place of the facts, so no partly valid facts leave
  // this function.
  if (Result<void> valid = graph::validate_file_facts_with_context(facts, context); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  return facts;
}

}  // namespace vornik::extract
