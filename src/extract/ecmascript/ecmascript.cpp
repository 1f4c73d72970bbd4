// The TypeScript/JavaScript front end: picks the grammar by path, runs the passes in their
// fixed order and assembles the facts. Svelte scripts come through here too.

#include "extract/ecmascript/ecmascript.hpp"

#include <utility>

#include "extract/ecmascript/passes.hpp"
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/ts_query.hpp"

namespace vornik::extract {
namespace ecmascript {
namespace {

// The call references are gathered by the walk (a query cursor loses matches on very deep
// trees and costs more); the query texts are still compiled, as the definition of what the
// walk finds.
constexpr std::string_view kCallQuery =
    "(call_expression\n"
    "  function: [\n"
    "    (identifier) @callee\n"
    "    (member_expression property: (property_identifier) @callee)\n"
    "  ]\n"
    ")";
constexpr std::string_view kSelfQuery =
    "(call_expression\n"
    "  function: (member_expression\n"
    "    object: (this)\n"
    "    property: (property_identifier) @callee))";
constexpr std::string_view kReceiverQuery =
    "(call_expression\n"
    "  function: (member_expression\n"
    "    object: (identifier) @receiver\n"
    "    property: (property_identifier) @callee))";

Result<void> check_query(const TSLanguage* grammar, std::string_view text, Language lang, bool needs_receiver) {
  auto query = compile_query(grammar, text, lang);
  if (!query) return std::unexpected(std::move(query.error()));
  if (!capture_id(query->get(), "callee")) {
    return std::unexpected(VornikError::invalid_query(std::string(lang.as_str()), "missing @callee capture"));
  }
  if (needs_receiver && !capture_id(query->get(), "receiver")) {
    return std::unexpected(VornikError::invalid_query(std::string(lang.as_str()), "missing @receiver capture"));
  }
  return {};
}

// Calls, then the self marker (no expected receiver text), then the receiver marker.
Result<void> compile_call_queries(const TSLanguage* grammar, Language lang) {
  if (auto ok = check_query(grammar, kCallQuery, lang, false); !ok) return ok;
  if (auto ok = check_query(grammar, kSelfQuery, lang, false); !ok) return ok;
  return check_query(grammar, kReceiverQuery, lang, true);
}

// Compiling one query against a TypeScript grammar takes several milliseconds, more than
// parsing a typical file. The texts and grammars are fixed, so the outcome is too: it is
// worked out once per grammar and process, and an error is re-tagged with the caller's language.
Result<void> check_call_queries(bool tsx, Language lang) {
  static const Result<void> typescript = compile_call_queries(tree_sitter_typescript(), Language::TypeScript);
  static const Result<void> tsx_result = compile_call_queries(tree_sitter_tsx(), Language::TypeScript);
  const Result<void>& checked = tsx ? tsx_result : typescript;
  if (checked) return {};
  return std::unexpected(VornikError::invalid_query(std::string(lang.as_str()), checked.error().detail()));
}

}  // namespace

std::vector<std::string> module_namespaces(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) parts.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  if (!parts.empty()) {
    std::string& last = parts.back();
    const std::size_t dot = last.rfind('.');
    if (dot != std::string::npos) last.resize(dot);
  }
  return parts;
}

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
  using namespace ecmascript;
  const bool tsx = is_tsx_path(path);
  const TSLanguage* grammar = tsx ? tree_sitter_tsx() : tree_sitter_typescript();
  auto parsed = ts::parse_file(grammar, source, path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const TSNode root = parsed->root();
  const Syntax& syntax = tsx ? Syntax::tsx() : Syntax::typescript();

  const std::vector<std::string> namespaces = module_namespaces(path);
  const ExtractContext ctx{source, path, lang};
  std::vector<Symbol> symbols;
  collect_declarations(root, syntax, ctx, namespaces, symbols);
  collect_commonjs_exports(root, syntax, ctx, namespaces, symbols);
  // Taken before the Module symbol joins, which therefore has no Definition binding.
  std::vector<Binding> definitions = definition_bindings(symbols);
  symbols.push_back(module_symbol(lang, namespaces, path, source.size()));
  const std::string module_id = symbols.back().id.to_scip_string();

  if (auto ok = check_call_queries(tsx, lang); !ok) return std::unexpected(std::move(ok.error()));

  WalkResult walked = walk_file(root, WalkInput{syntax, source, path, lang, rules, module_id});
  attach_reference_scopes(walked.references, walked.scopes);

  std::vector<Binding> bindings;
  bindings.reserve(walked.bindings.size() + definitions.size());
  {
    const ScopeIndex index(walked.scopes);
    for (PendingBinding& pending : walked.bindings) {
      push_typed_binding(bindings, std::move(pending.name), pending.intro, pending.kind, index,
                         std::move(pending.type_name));
    }
  }
  bindings.insert(bindings.end(), std::make_move_iterator(definitions.begin()),
                  std::make_move_iterator(definitions.end()));
  std::vector<Binding> imports = import_bindings(walked.references, walked.scopes);
  bindings.insert(bindings.end(), std::make_move_iterator(imports.begin()), std::make_move_iterator(imports.end()));

  FileFacts facts;
  facts.file = std::string(path);
  facts.lang = std::string(lang.as_str());
  facts.symbols = std::move(symbols);
  facts.references = std::move(walked.references);
  facts.scopes = std::move(walked.scopes);
  facts.bindings = std::move(bindings);
  return facts;
}

}  // namespace vornik::extract
