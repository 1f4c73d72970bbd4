// The Rust front end: items, FFI exports, references, scopes and bindings of one Rust file.
//
// Items and exports come from the root's children, every other pass needs each node of the
// tree once: a single cursor walk feeds them all, so a file costs one walk on top of its parse,
// whatever its depth. Each pass keeps its own lists, so the facts are those of the passes run
// one after another in their fixed order. The five queries that define calls, receivers, type references and
// associated calls are still compiled, and the walk finds exactly what they match, in their order.
#include <iterator>

#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/rust/passes.hpp"
#include "extract/ts_query.hpp"

namespace vornik::extract {
namespace rust {
namespace {

Result<void> require_capture(const TSQuery* query, std::string_view name, std::string_view message) {
  if (capture_id(query, name)) return {};
  return std::unexpected(VornikError::invalid_query("rust", std::string(message)));
}

// In the order the passes run: the call collector, the self marker (no expected receiver text,
// so no receiver capture needed), the receiver marker, the type references, the associated calls.
}  // namespace

Result<void> check_queries(const TSLanguage* language) {
  struct Check {
    std::string_view text;
    std::string_view capture;  // required, beside "callee" where noted
    std::string_view message;
    bool needs_callee;
  };
  constexpr Check kChecks[] = {
      {kCallQuery, {}, {}, true},
      {kSelfQuery, {}, {}, true},
      {kReceiverQuery, "receiver", "missing @receiver capture", true},
      {kTypeQuery, {}, {}, false},
      {kAssociatedCallQuery, "subject", "missing @subject capture", false},
  };
  for (const Check& check : kChecks) {
    Result<ts::Query> query = compile_query(language, check.text, Language::Rust);
    if (!query) return std::unexpected(std::move(query.error()));
    if (check.needs_callee) {
      if (Result<void> ok = require_capture(query->get(), "callee", "missing @callee capture"); !ok) return ok;
    }
    if (!check.capture.empty()) {
      if (Result<void> ok = require_capture(query->get(), check.capture, check.message); !ok) return ok;
    }
  }
  return {};
}

namespace {

/// What a node hands to its children during the walk.
struct Frame {
  TSNode node;
  Kind kind;
  TSFieldId field;
  bool in_macro;
  ScopeReach reach;
};

bool is_macro(Kind kind) { return kind == Kind::MacroInvocation || kind == Kind::MacroDefinition; }

// The passes read a node's field only for names, callees and captured types.
bool needs_field(Kind kind, Kind parent_kind) {
  switch (kind) {
    case Kind::Identifier:
    case Kind::FieldIdentifier:
    case Kind::ScopedIdentifier:
    case Kind::FieldExpression:
      return true;
    default:
      break;
  }
  switch (parent_kind) {
    case Kind::Parameter:
    case Kind::FunctionItem:
    case Kind::FieldDeclaration:
    case Kind::OrderedFieldDeclarationList:
      return true;
    default:
      return false;
  }
}

void walk_file(TSNode root, const Syntax& grammar, ItemCollector& items, ReferenceCollector& references,
               ScopeCollector& scopes) {
  ts::Cursor cursor(root);
  std::vector<Frame> ancestors;  // ancestors.back() is the current node's parent
  for (;;) {
    const TSNode node = cursor.node();
    const Kind kind = grammar.kind(node);
    const Frame* parent = ancestors.empty() ? nullptr : &ancestors.back();
    const Frame* grandparent = ancestors.size() < 2 ? nullptr : &ancestors[ancestors.size() - 2];

    Site site{node, kind};
    site.in_macro = is_macro(kind);
    if (parent != nullptr) {
      if (needs_field(kind, parent->kind)) site.field = cursor.field_id();
      site.parent = parent->node;
      site.parent_kind = parent->kind;
      site.parent_field = parent->field;
      site.in_macro = site.in_macro || parent->in_macro;
    }
    if (grandparent != nullptr) site.grandparent_kind = grandparent->kind;

    if (ancestors.size() == 1) items.visit_root_child(node);
    references.visit(site);
    // The scope walk starts at the root's children, inside the Module scope 0.
    const ScopeView view = parent != nullptr ? parent->reach.view_of(node) : ScopeView::ChildrenOnly;
    const ScopeReach reach = scopes.visit(site, view, parent != nullptr ? parent->reach.scope : 0);

    if (cursor.to_first_child()) {
      ancestors.push_back(Frame{node, kind, site.field, site.in_macro, reach});
      continue;
    }
    while (!cursor.to_next_sibling()) {
      if (ancestors.empty() || !cursor.to_parent()) return;
      ancestors.pop_back();
    }
  }
}

}  // namespace
}  // namespace rust

Result<FileFacts> RustExtractor::extract_impl(std::string_view source, std::string_view path,
                                              const BindingRules& rules) {
  using namespace rust;
  Result<ts::ParsedTree> parsed = ts::parse_file(tree_sitter_rust(), source, path);
  if (!parsed) return std::unexpected(parsed.error());
  const TSNode root = parsed->root();
  const Syntax grammar(parsed->language());

  const std::vector<std::string> namespaces = rust_namespaces(path);
  const ExtractContext ctx{source, path, Language::Rust};
  // The module symbol comes last, but its display string is what imports come from.
  graph::Symbol module = module_symbol(Language::Rust, namespaces, path, source.size());
  const std::string source_module = module.id.to_scip_string();

  // Compiling the five queries costs far more than parsing a typical file; the texts and the
  // grammar are fixed, so the outcome is too, and it is worked out once per process.
  static const Result<void> queries_checked = check_queries(tree_sitter_rust());
  if (!queries_checked) return std::unexpected(queries_checked.error());

  ItemCollector item_passes(grammar, ctx, namespaces);
  TextBudget budget;
  ReferenceCollector reference_passes(grammar, source, path, source_module, rules, budget);
  ScopeCollector scope_passes(grammar, source, budget);
  walk_file(root, grammar, item_passes, reference_passes, scope_passes);
  if (budget.exceeded()) return std::unexpected(frame::too_much_qualifier_text(path));

  std::vector<graph::Symbol> symbols = std::move(item_passes.symbols());
  // Taken before the Module symbol joins, which therefore has no Definition binding.
  std::vector<graph::Binding> definitions = definition_bindings(symbols);
  symbols.push_back(std::move(module));

  std::vector<graph::Reference> references = reference_passes.take();
  std::vector<graph::Scope> scopes = std::move(scope_passes.scopes());
  attach_reference_scopes(references, scopes);
  const ScopeIndex scope_index(scopes);
  std::vector<graph::Binding> bindings = scope_passes.take_bindings(scope_index);
  bindings.reserve(bindings.size() + definitions.size());
  std::move(definitions.begin(), definitions.end(), std::back_inserter(bindings));
  std::vector<graph::Binding> imports = import_bindings(references, scopes);
  std::move(imports.begin(), imports.end(), std::back_inserter(bindings));

  return FileFacts{std::string(path),  "rust",              std::move(symbols), std::move(references),
                   std::move(scopes), std::move(bindings), std::move(item_passes.exports())};
}

}  // namespace vornik::extract
